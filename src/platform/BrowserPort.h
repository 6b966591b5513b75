#pragma once

#include <QString>

// Browser views: each open() makes a new browser window, keeps it as the newest one (older
// windows stay open, no longer watched), attaches the main window's one event sink to it, places
// it over the desktop work area, brings it to the front and navigates it to the target.
class IEEvents;

class BrowserPort {
public:
    // Local files run offline (no network, no file access beyond the page); Unchanged leaves the
    // new window as it comes.
    enum class Offline { Unchanged, On, Off };

    virtual ~BrowserPort() = default;
    // target: an address, or an absolute path of a local file. sink: the events' receiver, which
    // is attached to the new window; nullptr: the main window's one sink (ItemBrowserSink), and
    // the window becomes ItemBrowser. raise: brought to the front.
    virtual void open(const QString& target, Offline offline, IEEvents* sink, bool raise) = 0;
    // A view of the main window's own, brought to the front.
    void open(const QString& target, Offline offline) { open(target, offline, nullptr, true); }
};
