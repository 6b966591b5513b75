#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class IEEvents;
class QWebEngineProfile;
class QWebEngineView;

// Refuses every request of an offline page except local files: the page itself and the files
// inside the given folders (the program's Help and Saved Items). No network, no other files.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    OfflineInterceptor(QUrl page, QStringList folders, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), page_(std::move(page)), folders_(std::move(folders)) {}
    static bool allowed(const QUrl& page, const QStringList& folders, const QUrl& request);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QUrl page_;
    QStringList folders_;
};

// The page of a browser window: each navigation is offered to the window's sink first, which
// may cancel it.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* window, QObject* parent);
    void setSink(IEEvents* sink) { sink_ = sink; }

Q_SIGNALS:
    // Every navigation asked for, and whether it was let through.
    void navigationAsked(const QUrl& url, bool accepted);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QObject* window_;
    IEEvents* sink_ = nullptr;
};

// A browser view: a top-level window with a web view and a status line showing the link under
// the mouse. Its events go to a sink (which attends only to the window it is attached to).
// It deletes itself when closed, after telling the sink; Esc and Ctrl+W close it.
class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    BrowserWindow(QWebEngineProfile* profile, IEEvents* sink, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    // Offline: no network, no file beyond the page and the folders, no scripts. Set before
    // navigate().
    void setOffline(bool offline) { offline_ = offline; }
    void setOfflineFolders(const QStringList& folders) { offlineFolders_ = folders; }
    bool isOffline() const { return offline_; }
    void navigate(const QUrl& url);

    BrowserPage* page() const { return page_; }
    QWebEngineView* view() const { return view_; }
    QString statusText() const;

Q_SIGNALS:
    // The user (or the page) closed the window; it is still whole.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    BrowserPage* page_;
    QWebEngineView* view_;
    QPointer<OfflineInterceptor> interceptor_;
    IEEvents* sink_;
    QStringList offlineFolders_;
    bool offline_ = false;
    bool quitSent_ = false;
};
