/*
 * Opens pages in browser windows that share one lazily made profile. open() first checks that the
 * web engine may start, then creates a window, registers it as the newest, attaches an event sink,
 * places it and navigates. Windows are held through QPointer, so one destroyed elsewhere turns
 * null: lookups skip it and the next open() drops it.
 */
#include "mainwindow/ui/WebBrowserPort.h"

#include "Context.h"
#include "IEEvents.h"
#include "ProgramInfo.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ui/BrowserWindow.h"
#include "platform/Dialogs.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>

#include <unistd.h>

WebBrowserPort::WebBrowserPort(Context& ctx) : ctx_(ctx) {}

WebBrowserPort::~WebBrowserPort() {
    // Windows still open must go before the profile their pages use.
    closeAll();
    delete profile_;
}

void WebBrowserPort::closeAll() {
    for (const QPointer<BrowserWindow>& w : windows_)
        delete w.data();
    windows_.clear();
}

QWebEngineProfile* WebBrowserPort::profile() {
    if (!profile_) profile_ = new QWebEngineProfile();
    return profile_;
}

QString WebBrowserPort::refusal() {
    if (geteuid() != 0) return {};
    const QByteArray off = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Any value except an empty one or "0" counts as the sandbox being switched off, so root may
    // then open views.
    if (!off.isEmpty() && off != "0") return {};
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox")) return {};
    return QStringLiteral("The browser view cannot open: the web engine's sandbox refuses to run as "
                          "root. Run the program as an ordinary user to view pages.");
}

QUrl WebBrowserPort::urlOf(const QString& target) {
    if (!target.startsWith(u'/')) return QUrl::fromUserInput(target);
    QString path = target;
    QString fragment;
    const qsizetype hash = target.lastIndexOf(u'#');
    // An existing file whose name contains '#' is taken whole. Otherwise the last '#' splits the
    // target: "/help/x.html#top" gives the path "/help/x.html" and the fragment "top".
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
    // Checked before profile() creates anything; once a profile exists the question is not asked
    // again.
    if (!profile_) {
        const QString why = refusal();
        if (!why.isEmpty()) {
            Dialogs::Message m;
            m.text = why;
            m.icon = Dialogs::Icon::Warning;
            if (ctx_.ports.dialogs) ctx_.dialogs().message(m);
            return;
        }
    }
    // Only the main window's own views become ItemBrowser; a dialog's sink follows its own windows.
    const bool own = !sink;
    // own has to be worked out before this line, since sink is no longer null afterwards.
    if (own) sink = &EnsureItemBrowserSink(ctx_);
    auto* window = new BrowserWindow(profile(), sink);
    // A view that minimised the main window brings it back as it closes.
    QObject::connect(window, &BrowserWindow::closed, window,
                     [this, window] { Main::BrowserViewClosed(ctx_, window); });
    windows_.removeAll(nullptr);
    // Must come before SetIESize(), which works on whatever newest() returns.
    windows_.append(window);
    if (own) ctx_.main.ItemBrowser = window;
    sink->setMyWBSink(window);
    SetIESize(raise);
    const QUrl url = urlOf(target);
    // On and Off decide by themselves; Unchanged goes by the target, so "/help/x.html" runs
    // offline and a web address does not. Set before navigate() so that the first load already
    // follows it.
    window->setOffline(offline == Offline::On || (offline == Offline::Unchanged && url.isLocalFile()));
    window->setOfflineFolders({ctx_.paths.helpDir(), ctx_.paths.savedItemsDir()});
    window->navigate(url);
}

void WebBrowserPort::SetIESize(bool raise) {
    BrowserWindow* window = newest();
    if (!window) return;
    const QRect area = workArea();
    ctx_.main.WorkArea = area;
    // Without a screen the rectangle is invalid and the window keeps its own geometry, but it is
    // still shown.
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
    // Searches from the back, so after the latest window is gone the one opened before it counts
    // as newest.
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
