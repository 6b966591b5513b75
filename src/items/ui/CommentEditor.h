#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct Context;

// The comment editor: a thin modeless window over the comment operations. It has no close box:
// its buttons close it, and Esc is its Exit.
class CommentEditor : public QDialog {
    Q_OBJECT
public:
    explicit CommentEditor(Context& ctx, QWidget* parent = nullptr);

    // Loads the editor for the comment's item and shows it.
    void openForItem();

    QLineEdit* commentBox() const { return commentTxt_; }
    QPushButton* button(int index) const { return cmd_[index]; }
    QCheckBox* autoCommentBox() const { return autoComment_; }
    QLabel* itemNameLabel() const { return itemName_; }
    QLabel* tipLabel() const { return tip_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override {} // only its buttons close it

private:
    void click(int index);

    Context& ctx_;
    QLabel* itemName_;
    QLineEdit* commentTxt_;
    QPushButton* cmd_[3];
    QCheckBox* autoComment_;
    QLabel* tip_;
};
