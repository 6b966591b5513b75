#pragma once

#include <QWidget>

struct Context;
class DownLoader;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The download window "Tessaly Quillon II Updater": thin over the core DownLoader.
class DownLoaderWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the open window again, or makes and loads a new one.
    static DownLoaderWindow* showFor(Context& ctx);

    QPlainTextEdit* text() const { return text_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* updateButton() const { return update_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    DownLoaderWindow(Context& ctx, DownLoader& loader);
    void showText(const QString& text);
    void unload();

    Context& ctx_;
    DownLoader& loader_;
    QPlainTextEdit* text_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool unloading_ = false;
};
