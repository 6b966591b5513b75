#pragma once

#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;
struct Context;

// The address box: a drop replaces its text instead of inserting at the cursor.
class LinkUrlEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The dialog that adds a link or a saved search, as LinkMode says; OK saves through the core.
class AddLinkDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddLinkDialog(Context& ctx, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void okClicked();

    Context& ctx_;
    LinkUrlEdit* txtLinkURL_;
    QLineEdit* txtLinkName_;
};
