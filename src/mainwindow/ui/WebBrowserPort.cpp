#include "mainwindow/ui/WebBrowserPort.h"

#include "Context.h"
#include "items/IEEvents.h"
#include "mainwindow/ui/BrowserWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>

WebBrowserPort::WebBrowserPort(Context& ctx) : ctx_(ctx), profile_(new QWebEngineProfile()) {}

WebBrowserPort::~WebBrowserPort() {
    // Windows still open must go before the profile their pages use.
    for (const QPointer<BrowserWindow>& w : windows_)
        delete w.data();
    delete profile_;
}

QUrl WebBrowserPort::urlOf(const QString& target) {
    if (!target.startsWith(u'/')) return QUrl::fromUserInput(target);
    QString path = target;
    QString fragment;
    const qsizetype hash = target.lastIndexOf(u'#');
    if (hash > 0 && !QFileInfo::exists(target)) {
        path = target.left(hash);
        fragment = target.mid(hash + 1);
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
}

QRect WebBrowserPort::workArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WebBrowserPort::open(const QString& target, Offline offline, IEEvents* sink, bool raise) {
    const bool own = sink == nullptr;
    if (own) sink = &EnsureItemBrowserSink(ctx_);
    auto* window = new BrowserWindow(profile_, sink);
    windows_.removeAll(nullptr);
    windows_.append(window);
    // A dialog's own window is not the main window's newest view.
    if (own) ctx_.main.ItemBrowser = window;
    sink->setMyWBSink(window);
    SetIESize(window, raise);
    const QUrl url = urlOf(target);
    window->setOffline(offline == Offline::On || (offline == Offline::Unchanged && url.isLocalFile()));
    window->navigate(url);
}

void WebBrowserPort::SetIESize(BrowserWindow* window, bool raise) {
    if (!window) return;
    const QRect area = workArea();
    ctx_.main.WorkArea = area;
    if (area.isValid()) {
        window->move(area.topLeft());
        window->resize(area.size());
    }
    window->show();
    if (!raise) return;
    window->raise();
    window->activateWindow();
}

BrowserWindow* WebBrowserPort::newest() const {
    for (auto it = windows_.crbegin(); it != windows_.crend(); ++it)
        if (*it) return it->data();
    return nullptr;
}

QList<BrowserWindow*> WebBrowserPort::windows() const {
    QList<BrowserWindow*> out;
    for (const QPointer<BrowserWindow>& w : windows_)
        if (w) out << w.data();
    return out;
}
