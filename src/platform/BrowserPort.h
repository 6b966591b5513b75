#pragma once

#include <QString>

class IEEvents;

// Browser views: each open() makes a new browser window, keeps it as the newest one (older
// windows stay open, no longer watched), attaches the main window's one event sink to it, places
// it over the desktop work area, brings it to the front and navigates it to the target.
class BrowserPort {
public:
    // Local files run offline (no network, no file access beyond the page); Unchanged leaves the
    // new window as it comes.
    enum class Offline { Unchanged, On, Off };

    virtual ~BrowserPort() = default;
    // target: an address, or an absolute path of a local file. sink: the window's event sink,
    // nullptr for the main window's own; raise: bring the new window to the front.
    virtual void open(const QString& target, Offline offline, IEEvents* sink, bool raise) = 0;
    void open(const QString& target, Offline offline) { open(target, offline, nullptr, true); }
};
