/*
 * Runs the floating bar that collects item numbers in ctx.items.AutoListItems and hands them one
 * by one to the add function. Browser sinks, toolbar, numeric pad and drops come in through the
 * public methods, which update the view values and emit changed() for the window to copy. Exit or
 * a cancel can arrive while an add is still going on, so AddAllItems checks closed_ and the cancel
 * flags after each add. setWindow has to come before Form_Load, which raises the stored window
 * handle. A drag runs from DragStart through DragMove to DragEnd, which also saves the place.
 */
#include "items/GroupItemAdd.h"

#include "Context.h"
#include "IEEvents.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "items/AddItem.h"
#include "items/ItemGrid.h"
#include "platform/BrowserPort.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"

#include <QPointer>
#include <QUrl>

namespace AutoList {

// All values are in twips. On a screen 15000 wide and 9000 high, a bar 395 high dropped at (14900,
// 8800) comes to rest at (14750, 8605). The right limit ignores the bar's width, so most of the
// bar may hang over that edge.
QPoint ClampBar(QPoint topLeft, QSize bar, QSize screen) {
    int top = topLeft.y();
    int left = topLeft.x();
    if (top < 0) top = 0;
    if (top + bar.height() > screen.height()) top = screen.height() - bar.height();
    if (left < 0) left = 0;
    if (left + kRightKeepTwips > screen.width()) left = screen.width() - kRightKeepTwips;
    return {left, top};
}

std::optional<QString> DropAddress(const QString& text) {
    const QString address = text.trimmed();
    if (address.isEmpty()) return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    // Plain text such as "page.html" parses as a valid relative URL, so the host test is what
    // turns it away.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return address;
}

} // namespace AutoList

using namespace AutoList;

namespace {

int storedTwips(const Context& ctx, const char* key, int def) {
    const std::optional<qint64> v = ReadSettingInteger(
        ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Options::Section), QLatin1String(key), def);
    return v ? int(*v) : def;
}

} // namespace

// An empty function selects the real add; the condition is evaluated before the move, so testing
// and moving the same argument is fine.
GroupItemAdd::GroupItemAdd(Context& ctx, AddFn add)
    : ctx_(ctx), add_(add ? std::move(add) : AddFn(&Add_Auction_Item)) {}

GroupItemAdd::~GroupItemAdd() = default;

QPoint GroupItemAdd::Place() const {
    const int left =
        storedTwips(ctx_, Catalogue::Options::GroupAddLeft, Catalogue::Options::GroupAddLeftDefault);
    const int top =
        storedTwips(ctx_, Catalogue::Options::GroupAddTop, Catalogue::Options::GroupAddTopDefault);
    return {left / kTwipsPerPixel, top / kTwipsPerPixel};
}

QPoint GroupItemAdd::Place(QSize bar, QSize screen) const {
    const QPoint p = Place();
    // Clamping is done in twips because the strip kept at the right is defined in twips; place,
    // bar and screen must share the same factor.
    const QPoint tw = ClampBar(p * kTwipsPerPixel, bar * kTwipsPerPixel, screen * kTwipsPerPixel);
    return tw / kTwipsPerPixel;
}

void GroupItemAdd::Form_Load() {
    ItemsState& s = ctx_.items;
    s.AutoListOn = true;
    enableOn = true;
    showCount();
    General::SetOnTop(ctx_, s.GroupAddHwnd, -1);
}

bool GroupItemAdd::addItem(const QString& itemNum) {
    // A count and not a flag, so that the end of one add does not make running() false while
    // another is still under way.
    ++adding_;
    const AddOutcome outcome = add_(ctx_, itemNum);
    --adding_;
    // Another sign-in or exchange took the channel before the item's own sign-in could start.
    return !PageChannel::refuseAsBusy(ctx_, outcome == AddOutcome::ChannelBusy);
}

void GroupItemAdd::setWindow(WindowHandle hwnd) {
    ctx_.items.GroupAddHwnd = hwnd;
}

void GroupItemAdd::Form_MouseMove() {
    General::SetOnTop(ctx_, ctx_.items.GroupAddHwnd, -1);
}

bool GroupItemAdd::refuseWhileBusy() {
    // The second check runs only when the first lets the work pass, so one call gives at most one
    // refusal.
    return PageChannel::refuseWhileBusy(ctx_) || PageChannel::refuseWhileBidPending(ctx_);
}

void GroupItemAdd::AddAllItems() {
    ItemsState& s = ctx_.items;
    // running_ keeps a second run from starting inside the first; an empty list returns before the
    // Auto List is touched.
    if (s.AutoListItems.isEmpty() || running_) return;
    const bool wasOn = s.AutoListOn;
    // labEnable_Click toggles, so it is called only for a list that is on. wasOn tells the later
    // exits whether to switch it back.
    if (wasOn) labEnable_Click();
    // A stop asked for before this run (by the update buttons) is not this run's.
    s.CancelUpdate = false;
    s.GroupAddCancel = false;
    // While this is set, the AddAll button asks for a cancel instead of starting a run.
    s.GroupAddBusy = true;
    running_ = true;
    // The run covers the numbers listed now, whatever the quick keys or RemoveAll do meanwhile.
    const QStringList run = s.AutoListItems;
    // Every way out of the run below has to call this: with GroupAddBusy left set, the next AddAll
    // press would only set the cancel flag.
    auto finish = [&] {
        s.GroupAddBusy = false;
        s.GroupAddCancel = false;
        s.CancelUpdate = false;
        running_ = false;
    };
    qsizetype left = run.size();
    for (const QString& num : run) {
        // An add would take the page channel from the download or the bid's sign-in.
        if (refuseWhileBusy()) {
            // Goes before the label text, since switching the list back writes "Auto List On" into
            // the same label.
            if (wasOn) labEnable_Click();
            setLabNum(kAddCancelled);
            finish();
            return;
        }
        const QString number = num.trimmed();
        ctx_.main.ItemNumBox.setText(number);
        // The number being added is still counted: a run of three shows 3, 2, 1.
        setLabNum(kItemsToAdd + QString::number(left));
        --left;
        const bool added = addItem(number);
        // Tested before the cancel flags, because their branch would toggle the Auto List on again
        // after Exit switched it off.
        if (closed_) {
            // Exit during the run: the bar is gone and the Auto List stays off.
            finish();
            return;
        }
        // A cancel takes effect once the current add has returned. Numbers leave AutoListItems
        // only after a complete run, so a cancelled one takes none off.
        if (!added || s.GroupAddCancel || s.CancelUpdate) {
            if (wasOn) labEnable_Click();
            setLabNum(kAddCancelled);
            finish();
            return;
        }
    }
    // Numbers listed during the run were not added: they stay listed.
    for (const QString& num : run)
        s.AutoListItems.removeOne(num);
    if (wasOn) labEnable_Click();
    // The run's flags are down before the last changed(), so a view that asks running() on that
    // signal no longer sees this run.
    finish();
    Q_EMIT changed();
}

void GroupItemAdd::AddHoverItem() {
    if (refuseWhileBusy()) return;
    // A copy, so the box and the add get the same number even if HoverItem changes meanwhile.
    // AutoListItems is not touched.
    const QString number = ctx_.items.HoverItem;
    ctx_.main.ItemNumBox.setText(number);
    addItem(number);
}

void GroupItemAdd::RemoveAllItems() {
    ctx_.items.AutoListItems.clear();
    itemListedVisible = false;
    notListedVisible = false;
    setLabNum(QStringLiteral("0") + kItemsSuffix);
}

// The marks are set before setLabNum because that emits changed(), and the view must not copy a
// new number with old marks.
void GroupItemAdd::showNumber(const QString& itemNum, bool listed) {
    itemListedVisible = listed;
    notListedVisible = !listed;
    setLabNum(itemNum);
}

void GroupItemAdd::showCount() {
    itemListedVisible = false;
    notListedVisible = false;
    setLabNum(QString::number(ctx_.items.AutoListItems.size()) + kItemsSuffix);
}

void GroupItemAdd::setLabNum(const QString& text) {
    labNum = text;
    Q_EMIT changed();
}

void GroupItemAdd::AddItemToList(const QString& itemNum) {
    // A closed bar takes no more sink calls.
    if (closed_) return;
    QStringList& list = ctx_.items.AutoListItems;
    // Each call toggles: with A listed, B gives A and B and shows B as listed; B again leaves A
    // and shows B as not listed.
    if (list.removeOne(itemNum)) {
        showNumber(itemNum, false);
        return;
    }
    list.append(itemNum);
    showNumber(itemNum, true);
}

void GroupItemAdd::UpdateLabNum(const QString& itemNum) {
    if (closed_) return;
    if (itemNum.isEmpty()) {
        showCount();
        return;
    }
    showNumber(itemNum, ctx_.items.AutoListItems.contains(itemNum));
}

void GroupItemAdd::Toolbar1_ButtonClick(const QString& key) {
    if (closed_) return;
    if (key == kAddAll) {
        if (ctx_.items.GroupAddBusy)
            ctx_.items.GroupAddCancel = true;
        else
            AddAllItems();
    } else if (key == kRemoveAll) {
        RemoveAllItems();
    } else if (key == kExit) {
        ctx_.items.AutoListOn = false;
        ctx_.items.AutoListItems.clear();
        // Never reset. It has to be set before closeRequested() so that later calls are turned
        // away; a run in progress sees it after its current add and ends.
        closed_ = true;
        enableOn = false;
        ctx_.items.GroupAddHwnd = 0;
        Q_EMIT closeRequested();
    }
}

void GroupItemAdd::Form_KeyDown(PadKey key) {
    ItemsState& s = ctx_.items;
    if (closed_ || s.HoverItem.isEmpty()) return;
    switch (key) {
    case PadKey::Star:
        AddHoverItem();
        break;
    case PadKey::Plus:
        // Acts only while the bar shows a number as not listed. The label already holds that
        // number, so only the marks change.
        if (!notListedVisible) return;
        if (!s.AutoListItems.contains(s.HoverItem)) s.AutoListItems.append(s.HoverItem);
        itemListedVisible = true;
        notListedVisible = false;
        Q_EMIT changed();
        break;
    case PadKey::Minus:
        // removeOne is tried only when the bar shows the number as listed; if it finds nothing,
        // the marks stay as they are.
        if (!itemListedVisible || !s.AutoListItems.removeOne(s.HoverItem)) return;
        itemListedVisible = false;
        notListedVisible = true;
        Q_EMIT changed();
        break;
    }
}

void GroupItemAdd::Form_OLEDragDrop(const QString& text) {
    const std::optional<QString> address = DropAddress(text);
    if (!address || !ctx_.ports.browser) return;
    ItemsState& s = ctx_.items;
    // Made on the first drop and reused, so it may still hold the window of an earlier drop.
    if (!s.DropBrowserSink) s.DropBrowserSink.reset(new IEEvents(ctx_));
    // Remembered to tell a window opened by this drop from one the sink already had.
    QObject* before = s.DropBrowserSink->MyWBSink();
    // The navigation to the dropped page itself is not captured.
    s.SkipNextNav = true;
    ctx_.browser().open(*address, BrowserPort::Offline::Off, s.DropBrowserSink.get(), true);
    QObject* opened = s.DropBrowserSink->MyWBSink();
    if (opened && opened != before) {
        s.DropBrowser = opened;
    } else if (s.SkipNextNav) {
        // No window came up: the skip must not swallow a later click somewhere else.
        s.SkipNextNav = false;
    }
}

void GroupItemAdd::setAutoList(bool on) {
    // AutoListOn is the shared switch and enableOn its copy for the view; both change before
    // setLabNum emits changed().
    ctx_.items.AutoListOn = on;
    enableOn = on;
    setLabNum(on ? kAutoListOn : kAutoListOff);
}

void GroupItemAdd::labEnable_Click() {
    setAutoList(!ctx_.items.AutoListOn);
}

void GroupItemAdd::DragStart(QPoint press, QRect bar, int twipsX, int twipsY) {
    press_ = press;
    pressBar_ = bar;
    // A factor of zero or less falls back to the default, because DragEnd divides by it.
    twipsX_ = twipsX > 0 ? twipsX : kTwipsPerPixel;
    twipsY_ = twipsY > 0 ? twipsY : kTwipsPerPixel;
    outline_ = bar;
}

QRect GroupItemAdd::DragMove(QPoint now) {
    // Measured from the press, not from the previous move, so skipped mouse events add no error: a
    // press at (10, 5) and the mouse at (25, 5) shift the bar 15 right.
    outline_ = pressBar_.translated(now - press_);
    return outline_;
}

QPoint GroupItemAdd::DragEnd(QPoint release, QSize screen) {
    const QPoint moved = pressBar_.topLeft() + (release - press_);
    // Across and down have their own factors. At 15 twips per pixel, a bar moved to (-20, 40)
    // becomes (-300, 600), is held at (0, 600), saved so, and returned as (0, 40).
    const QPoint tw = ClampBar(QPoint(moved.x() * twipsX_, moved.y() * twipsY_),
                               QSize(pressBar_.width() * twipsX_, pressBar_.height() * twipsY_),
                               QSize(screen.width() * twipsX_, screen.height() * twipsY_));
    const QString section = QLatin1String(Catalogue::Options::Section);
    WriteSetting(ctx_, QLatin1String(kAppName), section, QLatin1String(Catalogue::Options::GroupAddTop),
                 QString::number(tw.y()));
    WriteSetting(ctx_, QLatin1String(kAppName), section, QLatin1String(Catalogue::Options::GroupAddLeft),
                 QString::number(tw.x()));
    outline_ = QRect();
    return {tw.x() / twipsX_, tw.y() / twipsY_};
}
