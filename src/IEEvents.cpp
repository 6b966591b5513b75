/*
 * Turns link hovers and clicks in the attached browser window into toggles of the Auto List bar.
 * Status text sets the hovered number and ends a click pair when the pointer leaves its link;
 * navigation then counts clicks on that number. Both get the number from ItemNumberIn.
 */
#include "IEEvents.h"

#include "Context.h"
#include "MainWindowPort.h"

std::optional<QString> IEEvents::ItemNumberIn(const QString& text) {
    for (const QLatin1String key : {QLatin1String("ViewItem&item="), QLatin1String("MakeTrack&item=")}) {
        const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        qsizetype end = at + key.size();
        while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
            ++end;
        // For "ViewItem&item=123&x" at 0 the key is 14 long and end stops at 17, so this takes 3
        // digits.
        const QString digits = text.mid(at + key.size(), end - at - key.size());
        if (digits.isEmpty()) return std::nullopt;
        return digits;
    }
    return std::nullopt;
}

bool IEEvents::MyWBSink_BeforeNavigate2(QObject* source, const QString& address) {
    if (!watching(source)) return false;
    // Used up by one navigation, even while the Auto List is off.
    if (ctx_.items.SkipNextNav) {
        ctx_.items.SkipNextNav = false;
        return false;
    }
    if (!ctx_.items.AutoListOn) return false;
    const std::optional<QString> num = ItemNumberIn(address);
    if (!num) return false;
    // Only a second click on the same link opens it: a click on another one starts a new pair.
    if (ClickCount > 0 && *num != UrlNum) ClickCount = 0;
    UrlNum = *num;
    bool cancel = false;
    ++ClickCount;
    if (ClickCount < 2)
        cancel = true;
    else
        ClickCount = 0;
    // Runs on both clicks: the first toggle lists the number, the second takes it off.
    ctx_.mainWindow().addItemToList(UrlNum);
    return cancel;
}

void IEEvents::MyWBSink_OnQuit(QObject* source) {
    // An older window closing must not detach the newer one.
    if (watching(source)) MyWBSink_ = nullptr;
}

void IEEvents::MyWBSink_StatusTextChange(QObject* source, const QString& text) {
    if (!watching(source) || !ctx_.items.AutoListOn) return;
    const std::optional<QString> num = ItemNumberIn(text);
    if (!num) {
        ctx_.mainWindow().updateLabNum(QString());
        ctx_.items.HoverItem.clear();
        ClickCount = 0;
        return;
    }
    // The pointer went straight from one item link to another: it left the first one.
    if (*num != StatusNum) ClickCount = 0;
    StatusNum = *num;
    ctx_.items.HoverItem = StatusNum;
    ctx_.mainWindow().updateLabNum(StatusNum);
}

void DeleteIEEvents::operator()(IEEvents* sink) const {
    delete sink;
}

// A new sink watches no window, so it ignores events until setMyWBSink is called.
IEEvents& EnsureItemBrowserSink(Context& ctx) {
    if (!ctx.main.ItemBrowserSink) ctx.main.ItemBrowserSink.reset(new IEEvents(ctx));
    return *ctx.main.ItemBrowserSink;
}
