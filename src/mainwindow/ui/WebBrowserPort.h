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
// Pages of local files run offline. The windows share one private (off-the-record) profile.
class WebBrowserPort : public BrowserPort {
public:
    explicit WebBrowserPort(Context& ctx);
    ~WebBrowserPort() override;

    using BrowserPort::open;
    void open(const QString& target, Offline offline, IEEvents* sink, bool raise) override;

    // An address, or an absolute path of a local file with an optional "#anchor".
    static QUrl urlOf(const QString& target);
    // The desktop less panels of the screen under the main window (else the primary screen).
    static QRect workArea();

    BrowserWindow* newest() const;
    // The windows opened that are still open, oldest first.
    QList<BrowserWindow*> windows() const;

private:
    // Places a new window over the work area and brings it to the front when asked.
    void SetIESize(BrowserWindow* window, bool raise);

    Context& ctx_;
    QWebEngineProfile* profile_;
    QList<QPointer<BrowserWindow>> windows_;
};
