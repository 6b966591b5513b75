/*
 * Puts a window in front of the download logic, which lives in the shared update state and
 * outlasts each window. Button clicks go to that loader; its text, progress and unload request
 * come back as signals. The state also remembers the open window, so a second request raises it
 * instead of making another. Closing is refused unless the loader asked for it or the program is
 * ending.
 */
#include "update/ui/DownLoaderWindow.h"

#include "Context.h"
#include "platform/ui/QtWindowPort.h"
#include "ui/DialogLook.h"
#include "ui/EscapeKey.h"
#include "update/DownLoader.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

using DialogLook::px;
using DialogLook::twips;

DownLoaderWindow* DownLoaderWindow::showFor(Context& ctx) {
    UpdateState& u = ctx.update;
    if (auto* open = qobject_cast<DownLoaderWindow*>(u.Window.data())) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    // An existing loader is used again, so its state carries over from an earlier window.
    if (!u.Loader) u.Loader = std::make_shared<DownLoader>(ctx);
    auto* w = new DownLoaderWindow(ctx, *u.Loader);
    u.Window = w;
    u.Loader->Form_Load();
    // The signals bring only what changes after the connect, so the values the loader already
    // holds are copied here.
    w->showText(u.Loader->DLtxt.text());
    w->progress_->setValue(u.Loader->DLProgress());
    // Centred on the screen.
    if (const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // A 300 wide frame on a 1920 wide screen starting at 0 gets x = 960 - 150 = 810.
        w->move(s.left() + s.width() / 2 - w->frameGeometry().width() / 2,
                s.top() + s.height() / 2 - w->frameGeometry().height() / 2);
    }
    w->show();
    w->activateWindow();
    return w;
}

DownLoaderWindow::DownLoaderWindow(Context& ctx, DownLoader& loader)
    // No control box, no task-bar entry.
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx), loader_(loader) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DownLoader"));
    setWindowTitle(QStringLiteral("Tessaly Quillon II Updater"));
    setFixedSize(px(4680), px(2985));
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("DLtxt"));
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setGeometry(twips(90, 90, 4485, 1755));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("DLProgress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setGeometry(twips(90, 1980, 4485, 225));
    QFont bold = font();
    bold.setBold(true);
    update_ = new QPushButton(QStringLiteral("Update"), this);
    update_->setObjectName(QStringLiteral("Update"));
    update_->setFont(bold);
    update_->setGeometry(twips(563, 2415, 1320, 390));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelDL"));
    cancel_->setFont(bold);
    cancel_->setGeometry(twips(2798, 2415, 1320, 390));

    // With the window as context object, these connections end with it, while the loader lives on.
    connect(update_, &QPushButton::clicked, this, [this] { loader_.Update_Click(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { loader_.CancelDL_Click(); });
    EscapeKey::makeCancel(ctx_, this, cancel_);
    connect(&loader_.DLtxt, &TextControl::changed, this, &DownLoaderWindow::showText);
    connect(&loader_, &DownLoader::progressChanged, progress_, &QProgressBar::setValue);
    connect(&loader_, &DownLoader::unloadRequested, this, &DownLoaderWindow::unload);
}

void DownLoaderWindow::showText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(shown);
}

void DownLoaderWindow::unload() {
    // Set before close(), which runs closeEvent at once and would be ignored there otherwise.
    unloading_ = true;
    close();
}

bool DownLoaderWindow::event(QEvent* e) {
    // Runs at every activation, not just the first, so the loader must bear repeated calls.
    if (e->type() == QEvent::WindowActivate) loader_.Form_Activate(QtWindowPort::handleOf(this));
    return QWidget::event(e);
}

void DownLoaderWindow::closeEvent(QCloseEvent* e) {
    // Only Cancel (or Esc), a full download's Update or the end of the program close it.
    if (!unloading_ && !ctx_.main.ProgramEnded) {
        e->ignore();
        return;
    }
    // Forgotten before the deletion on close, so that the next showFor makes a new window instead
    // of raising a dying one.
    ctx_.update.Window = nullptr;
    QWidget::closeEvent(e);
}

void DownLoaderWindow::mouseMoveEvent(QMouseEvent* e) {
    setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(e);
}
