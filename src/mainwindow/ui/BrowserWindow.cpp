#include "mainwindow/ui/BrowserWindow.h"

#include "items/IEEvents.h"
#include "ProgramInfo.h"

#include <QCloseEvent>
#include <QStatusBar>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

bool OfflineInterceptor::allowed(const QUrl& page, const QUrl& request) {
    if (!page.isLocalFile() || !request.isLocalFile()) return false;
    return page.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) ==
           request.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
}

void OfflineInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allowed(page_, info.requestUrl())) info.block(true);
}

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* window, QObject* parent)
    : QWebEnginePage(profile, parent), window_(window) {}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    const bool cancel = sink_ && sink_->MyWBSink_BeforeNavigate2(window_, url.toString());
    Q_EMIT navigationAsked(url, !cancel);
    return !cancel;
}

BrowserWindow::BrowserWindow(QWebEngineProfile* profile, IEEvents* sink, QWidget* parent)
    : QMainWindow(parent), sink_(sink) {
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
}

BrowserWindow::~BrowserWindow() {
    if (sink_ && !quitSent_) sink_->MyWBSink_OnQuit(this);
}

void BrowserWindow::navigate(const QUrl& url) {
    QWebEngineSettings* s = page_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !offline_);
    if (offline_) {
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        delete interceptor_;
        interceptor_ = new OfflineInterceptor(url, this);
        page_->setUrlRequestInterceptor(interceptor_);
    }
    page_->load(url);
}

QString BrowserWindow::statusText() const {
    return statusBar()->currentMessage();
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
    if (sink_ && !quitSent_) {
        quitSent_ = true;
        sink_->MyWBSink_OnQuit(this);
    }
    QMainWindow::closeEvent(event);
}
