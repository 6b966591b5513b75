/*
 * Shows web pages in a window of its own and reports navigation, hovered links and closing to an
 * optional sink, which can also refuse a navigation. navigate() applies the page settings and, in
 * offline mode, installs an interceptor that checks requests against the page and a list of
 * folders. It reads the offline flag and the folders at that moment, so they have to be set before
 * it is called.
 */
#include "mainwindow/ui/BrowserWindow.h"

#include "IEEvents.h"
#include "ProgramInfo.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QShortcut>
#include <QStatusBar>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

namespace {
// The file's real path (links and ".." resolved), or empty when it does not exist.
QString realPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}
} // namespace

// A request passes if it is the page itself, wherever that lies, or an existing local file under
// one of the folders. Real paths are compared, so a link inside a folder that points out of it is
// refused.
bool OfflineInterceptor::allowed(const QUrl& page, const QStringList& folders, const QUrl& request) {
    if (!page.isLocalFile() || !request.isLocalFile()) return false;
    // The fragment and query are dropped because they don't change which file is meant:
    // page.html#top is still page.html.
    if (page.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) ==
        request.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery))
        return true;
    const QString file = realPath(request.toLocalFile());
    if (file.isEmpty()) return false;
    for (const QString& folder : folders) {
        const QString root = realPath(folder);
        // A missing folder has an empty real path, and without the first test the prefix would be
        // "/" and match every file. The added slash keeps /data/items from also matching
        // /data/items2/a.png.
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/'))) return true;
    }
    return false;
}

void OfflineInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allowed(page_, folders_, info.requestUrl())) info.block(true);
}

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* window, QObject* parent)
    : QWebEnginePage(profile, parent), window_(window) {}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    // The sink answers true to cancel; with no sink every navigation goes ahead. The signal is
    // sent either way and carries the outcome.
    const bool cancel = sink_ && sink_->MyWBSink_BeforeNavigate2(window_, url.toString());
    Q_EMIT navigationAsked(url, !cancel);
    return !cancel;
}

BrowserWindow::BrowserWindow(QWebEngineProfile* profile, IEEvents* sink, QWidget* parent)
    : QMainWindow(parent), sink_(sink) {
    // An accepted close also deletes the window, so a plain pointer to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kProgramTitle);
    view_ = new QWebEngineView(this);
    page_ = new BrowserPage(profile, this, view_);
    page_->setSink(sink_);
    view_->setPage(page_);
    setCentralWidget(view_);
    statusBar();
    connect(page_, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        statusBar()->showMessage(url);
        if (sink_) sink_->MyWBSink_StatusTextChange(this, url);
    });
    connect(page_, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { setWindowTitle(title.isEmpty() ? kProgramTitle : title); });
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // The window covers the work area: Esc and Ctrl+W close it wherever the keyboard is in it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

BrowserWindow::~BrowserWindow() {
    // Covers a window destroyed without a close event; quitSent_ keeps the sink from being told
    // twice.
    if (sink_ && !quitSent_) sink_->MyWBSink_OnQuit(this);
}

void BrowserWindow::navigate(const QUrl& url) {
    QWebEngineSettings* s = page_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Local pages may reach local files; an offline page's interceptor keeps them to its folders.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    if (offline_) {
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        delete interceptor_;
        interceptor_ = new OfflineInterceptor(url, offlineFolders_, this);
        page_->setUrlRequestInterceptor(interceptor_);
    }
    // Loading comes last so that the settings and the interceptor already apply to the page's
    // first request.
    page_->load(url);
}

QString BrowserWindow::statusText() const {
    return statusBar()->currentMessage();
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
    if (sink_ && !quitSent_) {
        // Set before the call, so a close that the sink itself sets off does not report again.
        quitSent_ = true;
        sink_->MyWBSink_OnQuit(this);
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) Q_EMIT closed();
}
