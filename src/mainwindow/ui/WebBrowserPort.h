#pragma once

#include "platform/BrowserPort.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUrl>

class BrowserWindow;
class QWebEngineProfile;
struct Context;

// Browser views over Qt WebEngine. Each open() makes a new BrowserWindow, keeps it as the newest
// (ItemBrowser), attaches the main window's one sink (ItemBrowserSink) to it, lays it over the
// work area, brings it to the front and navigates it. Older windows stay open, unwatched.
// Pages of local files run offline. The windows share one private (off-the-record) profile,
// made at the first view: WebEngine's processes start only when a view is asked for.
class WebBrowserPort : public BrowserPort {
public:
    explicit WebBrowserPort(Context& ctx);
    ~WebBrowserPort() override;

    using BrowserPort::open;
    void open(const QString& target, Offline offline, IEEvents* sink, bool raise) override;
    // Closes every view (the program is ending).
    void closeAll();

    // Why no view can open in this process, or empty: as root Chromium's sandbox refuses to
    // start, and WebEngine would end the whole program.
    static QString refusal();

    // An address, or an absolute path of a local file with an optional "#anchor".
    static QUrl urlOf(const QString& target);
    // The desktop less panels of the screen under the main window (else the primary screen).
    static QRect workArea();

    BrowserWindow* newest() const;
    // The windows opened that are still open, oldest first.
    QList<BrowserWindow*> windows() const;

private:
    // Places the newest window over the work area and shows it, in front when raise is set.
    void SetIESize(bool raise = true);
    QWebEngineProfile* profile();

    Context& ctx_;
    QWebEngineProfile* profile_ = nullptr;
    QList<QPointer<BrowserWindow>> windows_;
};
