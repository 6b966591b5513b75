#pragma once

#include "bidding/BidFormLabels.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <optional>

struct Context;

// The bid set-up dialog as data and handlers; the window only shows the state and forwards the
// user's actions. The dialog's item is held by number in ctx.bidding.BidFormItemNum and found
// again in every handler, since the list is re-sorted while the dialog is open. The texts that
// other operations write while the dialog is open live in the context: ctx.bidding.BidForm (the
// channels' validation outcome, the amount box, the manual frame, AutoInc), ctx.bidding.MinBidLab,
// ctx.bidding.HibidLab and ctx.bidding.BidFormTimeRemainLab.
namespace BidForm {

inline constexpr int kScrollRest = 15000;
inline constexpr int kScrollMax = 32567;
inline constexpr qint32 kMaxLeadSecs = 23 * 3600 + 59 * 60 + 59;
inline constexpr qint32 kDefaultLeadSecs = 15;

inline const QString kCaption = QStringLiteral("Tessaly Quillon II Bid Setup");
inline const QString kManualMode = QStringLiteral("Manual Mode");
inline const QString kAutoMode = QStringLiteral("Auto Mode");
inline const QString kTimeRemaining = QStringLiteral("Time Remaining");

inline const QString kNoBid = QStringLiteral("Error! No Bid or Invalid Bid Entered.");
inline const QString kShortBid = QStringLiteral("Error! Invalid Bid Entered.");
inline const QString kDecimalAtEnter =
    QStringLiteral("Error! Invalid Bid Entered! Missing or Misplaced Decimal Point.");
inline const QString kDecimalAtValidate =
    QStringLiteral("Error! Invalid Bid Entered! None or Misplaced Decimal Point.");
inline const QString kBadQuantity = QStringLiteral("Invalid Item Quantity");
// The second line of every amount message: the one form the box takes, in every locale.
inline const QString kAmountForm = QStringLiteral("Enter the amount as 1250.00 or 1,250.00");
inline const QString kNoLead = QStringLiteral("Error! A Bid Needs a Lead Time of at Least 1 Second.");
inline const QString kAutoDialQuestion = QStringLiteral("Auto Dial Is Not Set! Do You Wish It Set?");
inline const QString kAutoDialTitle = QStringLiteral("Auto Dial Not Set");
inline const QString kLeadOverTimeLeft = QStringLiteral(
    "The Lead Time Is Longer Than the Time Remaining: the Bid Will Be Placed at Once. Continue?");
inline const QString kLeadOverTimeLeftTitle = QStringLiteral("Lead Time Too Long");

// The dialog's own values (the shared ones are in the context, see above).
struct State {
    bool Loaded = false; // an item row was selected when the dialog opened
    QString ItemInfoLab;
    QString EndTimeStr;
    QString AucEndsLab;
    QString ItemQtyBox = QStringLiteral("1");
    bool IBOpt = false;
    bool AutoDial = false;
    bool AutoDialEnabled = true;
    qint32 BidHrs = 0;
    qint32 BidMins = 0;
    qint32 BidSecs = 0;
    QString BidTime = QStringLiteral("00:00:00");
    int TimeCaret = 7;
    int VScroll1 = kScrollRest;
    QString ManBid = kManualMode;
    quint32 BoxColor = 16777215; // GridColor at opening, for the three boxes
    // The channels' last minimum-bid text taken into MinBidLab, and MinBidLab's text then.
    QString SeenChannelMinBid;
    QString SeenMinBidLab;
};

// Which button runs the amount and quantity checks: the decimal-point message differs.
enum class CheckFor { EnterBid, ValidateBid };

// The amount and quantity checks of Enter Bid and Validate Bid, in their order. amount is the
// amount box's text and is left as the box shows it afterwards (trimmed, a leading "$" removed
// once the decimal point was found, the thousands commas dropped; a separator out of place gets
// the decimal point's message). The amount is read in one form in every locale: digits, ","
// between groups of three, "." and two digits. Returns the message of the first failed check,
// or nothing.
std::optional<QString> CheckBid(const QLocale& locale, QString& amount, const QString& quantity,
                                CheckFor checkFor);

// What the message box shows for a check CheckBid refused: an amount's message gets the form the
// box takes on a second line.
QString CheckMessage(const QString& message);

// Check 2's reading of the amount, the same in every locale: true when, but for a currency sign
// before or after it, it is digits, not all 0, with nothing among them but "," and "." (and
// blanks, in a locale whose groups a blank parts). Where they stand is for checks 3 and 4.
bool ReadsAsAmount(const QLocale& locale, const QString& amount);

// Enter Bid's check after CheckBid: a bid armed with no lead time would never be placed, so a
// lead time under one second is refused. Returns its message, or nothing.
std::optional<QString> CheckLead(qint32 leadSecs);

// Enter Bid asks before it stores a lead time at or over the item's time left (remainSecs as
// Get_Remaining_Secs gives it; an end that cannot be read is never reached): the scheduler would
// validate and place such a bid at once.
bool LeadOverTimeLeft(qint32 leadSecs, qint64 remainSecs);

// A text read as a number the way the user's locale reads numbers, with the locale's currency
// symbol (or "$") before or after it and group separators accepted.
std::optional<double> LocaleNumber(const QLocale& locale, const QString& text);

// A stored lead time as the dialog shows it and Enter Bid stores it: rounded to whole seconds
// once, and held within 00:00:00 to 23:59:59.
qint32 ClampLead(double seconds);

// Opens the dialog on the item of SelRow: disables the main window, sets BidFormOpen and fills
// the controls. Loaded is false when SelRow shows no item.
State Form_Load(Context& ctx);
// Splits the lead time into BidHrs, BidMins and BidSecs and shows it as "hh:mm:ss".
void DisplayBidTime(State& state, qint32 seconds);
// The edited lead time in seconds.
qint32 LeadSecs(const State& state);
// A click into the lead-time box at the caret position picks the unit the arrows change.
void BidTime_Click(State& state, int caret);
// One step of the unit under the caret per change (up below the rest value, down above it),
// wrapping within the unit without carrying; the bar goes back to its rest value.
void VScroll1_Change(State& state, int value);

// Enter Bid: true when the bid was stored and the dialog closes.
bool OKBid_Click(Context& ctx, State& state);
// Validate Bid (manual mode): checks, then validates at once; the dialog stays open.
void ValidateBid_Click(Context& ctx, State& state);
// Place Bid (manual mode): places a validated bid at once; the dialog always closes.
void PlaceBid_Click(Context& ctx, State& state);
// Cancel Bid: empties the item's bid; the dialog closes.
void CancelBid_Click(Context& ctx, State& state);
// Exit: nothing is stored; the dialog closes.
void Exit_Click(Context& ctx);
// The minimum-bid label puts the item's minimum bid, from its first digit, into the amount box,
// turned from the page's number format into the box's digits and point; an amount that does not
// read in the page's format empties the box.
void MinBidLab_Click(Context& ctx, State& state);
// Switches between the timed and the manual frame; the button names the other mode.
void ManBid_Click(Context& ctx, State& state);
// A key with Shift and Ctrl held and Alt not (shift: 1 Shift, 2 Ctrl, 4 Alt) enables the
// auto-dial box.
void Form_KeyDown(State& state, int keyCode, int shift);
// The dialog has closed: the main window takes input again.
void Form_Unload(Context& ctx);

// Takes what the bid channels wrote into ctx.bidding.BidForm.MinBidLab into the shown
// MinBidLab; the latest writer, the channels or the item refresh, wins. Called by the window
// whenever it refreshes.
void Mirror(Context& ctx, State& state);

} // namespace BidForm
