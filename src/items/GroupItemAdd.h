#pragma once

#include "WindowLayout.h"
#include "items/AddItem.h"
#include "platform/WindowPort.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct Context;

namespace AutoList {

inline const QString kCaption = QStringLiteral("Auto List");
inline const QString kItemsSuffix = QStringLiteral(" Items");
inline const QString kItemsToAdd = QStringLiteral("Items to Add ");
inline const QString kAddCancelled = QStringLiteral("Add Cancelled");
inline const QString kAutoListOn = QStringLiteral("Auto List On");
inline const QString kAutoListOff = QStringLiteral("Auto List Off");
inline const QString kItemListed = QStringLiteral("Item Listed");
inline const QString kNotListed = QStringLiteral("Not Listed");
inline const QString kMoveTip = QStringLiteral("Click and Drag to Move Window");
inline const QString kEnableTip = QStringLiteral("Turn Auto List On/Off");
inline const QString kAddAll = QStringLiteral("AddAll");
inline const QString kRemoveAll = QStringLiteral("RemoveAll");
inline const QString kExit = QStringLiteral("Exit");
inline const QString kAddAllTip = QStringLiteral("Add All Items");
inline const QString kRemoveAllTip = QStringLiteral("Remove All Items");
inline const QString kExitTip = QStringLiteral("Exit Auto List");

// The bar's size in twips.
inline constexpr int kWidthTwips = 3435;
inline constexpr int kHeightTwips = 395;
inline constexpr int kDefaultPosTwips = 1000;
// At least this much of the bar stays on the screen at the right.
inline constexpr int kRightKeepTwips = 250;

// Where a dragged bar comes to rest (twips): its top left after the move, held on the whole
// screen: top at least 0, bottom on the screen, left at least 0, 250 twips left at the right.
QPoint ClampBar(QPoint topLeft, QSize bar, QSize screen);

// The address a drop opens: dropped text naming an http or https page, trimmed; nothing for
// anything else (other schemes, no text), so a drop cannot run a script or open a local file.
std::optional<QString> DropAddress(const QString& text);

} // namespace AutoList

// The Auto List bar's logic: the list of collected item numbers, what the bar shows, Add All,
// the numeric-pad quick keys, dropped addresses and the drag. The window mirrors the public
// view values and calls these operations; tests drive them without a window.
class GroupItemAdd : public QObject {
    Q_OBJECT
public:
    // The item add of a number (Add_Auction_Item; tests give a fake).
    using AddFn = std::function<AddOutcome(Context&, const QString&)>;
    explicit GroupItemAdd(Context& ctx, AddFn add = {});
    ~GroupItemAdd() override;

    enum class PadKey { Star, Plus, Minus };

    // The bar's place in pixels, from the stored twips (1000 each when missing).
    QPoint Place() const;
    // The same, held on a screen of that many pixels the way a drag is: a place stored on a
    // larger screen would leave the frameless bar where nobody can reach it.
    QPoint Place(QSize bar, QSize screen) const;
    // Switches the Auto List on with an empty count, takes the browser sinks' calls and keeps
    // the bar on top.
    void Form_Load();
    void setWindow(WindowHandle hwnd);
    void Form_MouseMove();

    void AddAllItems();
    void AddHoverItem();
    void RemoveAllItems();
    void AddItemToList(const QString& itemNum);
    void UpdateLabNum(const QString& itemNum);
    void Toolbar1_ButtonClick(const QString& key);
    void Form_KeyDown(PadKey key);
    void Form_OLEDragDrop(const QString& text);
    void labEnable_Click();

    // The drag by labMove, in screen pixels; twips per pixel across and down.
    void DragStart(QPoint press, QRect bar, int twipsX = kTwipsPerPixel, int twipsY = kTwipsPerPixel);
    // The outline for the mouse at now.
    QRect DragMove(QPoint now);
    // The bar's new top left in pixels, held on a screen of that size; the place is saved.
    QPoint DragEnd(QPoint release, QSize screen);

    // An Add All run or a quick add is on its way (the window is destroyed only after it returns).
    bool running() const { return running_ || adding_ > 0; }
    // "Exit" was pressed: the bar is gone for good.
    bool closed() const { return closed_; }

    // What the bar shows.
    QString labNum;
    bool itemListedVisible = false;
    bool notListedVisible = false;
    // The on/off square: green while on, red while off.
    bool enableOn = false;

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void showNumber(const QString& itemNum, bool listed);
    void showCount();
    void setLabNum(const QString& text);
    void setAutoList(bool on);
    // Other work holds the page channel or a bid is on its way: reported, true.
    bool refuseWhileBusy();
    // The add of itemNum (the caller shows it in ItemNumBox); false when the page channel was
    // taken and nothing was added (told).
    bool addItem(const QString& itemNum);

    Context& ctx_;
    AddFn add_;
    bool running_ = false;
    int adding_ = 0;
    bool closed_ = false;
    QPoint press_;
    QRect pressBar_;
    int twipsX_ = kTwipsPerPixel;
    int twipsY_ = kTwipsPerPixel;
    QRect outline_;
};
