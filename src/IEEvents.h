#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

struct Context;

// The events of one program-opened browser window, turned into Auto List entries: while the
// Auto List is on, a first click on an item link lists the number and keeps the browser on its
// page, a second click on the same link opens the page and takes the number off again.
//
// A browser window names itself by its QObject. Events from any window other than the attached
// one (MyWBSink) are ignored, so attaching a newer window leaves the older ones unwatched.
class IEEvents {
public:
    explicit IEEvents(Context& ctx) : ctx_(ctx) {}

    // Attaches the sink to a browser window (nullptr: to none).
    void setMyWBSink(QObject* browser) { MyWBSink_ = browser; }
    QObject* MyWBSink() const { return MyWBSink_; }

    // Before any navigation of the window or one of its frames; returns whether to cancel it.
    bool MyWBSink_BeforeNavigate2(QObject* source, const QString& address);
    // The window closed: the sink lets go of it.
    void MyWBSink_OnQuit(QObject* source);
    // The status-bar text changed (the link under the mouse, among others).
    void MyWBSink_StatusTextChange(QObject* source, const QString& text);

    // The number after the first item-link key ("ViewItem&item=", then "MakeTrack&item=", any
    // letter case): the digits that directly follow it. Nothing when neither key is there or no
    // digit follows it (such a link names no item).
    static std::optional<QString> ItemNumberIn(const QString& text);

    qint16 ClickCount = 0;
    QString UrlNum;
    QString StatusNum;

private:
    bool watching(QObject* source) const { return source && source == MyWBSink_.data(); }

    Context& ctx_;
    QPointer<QObject> MyWBSink_;
};

// The main window's sink (ItemBrowserSink), made the first time it is needed.
IEEvents& EnsureItemBrowserSink(Context& ctx);
