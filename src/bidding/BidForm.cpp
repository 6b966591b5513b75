/*
 * Runs the bid dialog: it loads the selected auction item into a State, checks the amount,
 * quantity and lead time, and writes them to the item or hands the item to the bid channels.
 * Form_Load must run first, as it stores the item number by which the later handlers find the item
 * again; positions in the list can shift while the dialog is open. What the rest of the program
 * shares with the dialog lives in ctx.bidding, and Mirror keeps the two copies of the minimum bid
 * label in step. Form_Unload forgets the number and gives the main window back.
 */
#include "bidding/BidForm.h"

#include "BidState.h"
#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "bidding/BidChannels.h"
#include "items/BidStatus.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/DatePicture.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <algorithm>
#include <cmath>

namespace BidForm {

namespace {

// A Yes/No question of the bid window.
Dialogs::Answer ask(Context& ctx, const QString& text, const QString& title, Dialogs::Answer defaultButton) {
    Dialogs::Message m;
    m.text = text;
    m.title = title;
    m.buttons = Dialogs::Buttons::YesNo;
    m.icon = Dialogs::Icon::Question;
    // The caller chooses what a quick Enter answers: No for the lead question, Yes for the
    // auto-dial offer.
    m.defaultButton = defaultButton;
    return ctx.dialogs().message(m);
}

// Failures that end Enter, Validate or Place Bid with the status line.
struct Failure {
    int number;
    QString description;
};
const Failure kItemGone{9, QStringLiteral("Item No Longer Listed")};
const Failure kSettingNotStored{75, QStringLiteral("Last Lead Time Not Stored")};

// Gives for example "Bid Save Error # 9 - Item No Longer Listed".
void report(Context& ctx, const QString& prefix, const Failure& f) {
    ctx.MsgLab().setText(prefix + QString::number(f.number) + QStringLiteral(" - ") + f.description);
}

const QString kBidSaveError = QStringLiteral("Bid Save Error # ");
const QString kValidateError = QStringLiteral("Validate Bid Error # ");
const QString kPlaceError = QStringLiteral("Place Bid Error # ");

QString app() {
    return QString::fromLatin1(kAppName);
}
QString options() {
    return QString::fromLatin1(Catalogue::Options::Section);
}

// The dialog's item, found again by number; 0 when it is no longer listed.
int itemIndex(Context& ctx) {
    // The number is empty when nothing was selected and after Form_Unload; both count as no longer
    // listed.
    const QString& num = ctx.bidding.BidFormItemNum;
    return num.isEmpty() ? 0 : FindItemIndex(ctx, num);
}

const QLocale& userLocale(const Context& ctx) {
    return ctx.timeLocale().locale();
}

// Pads to two digits, so 7 becomes "07".
QString two(qint32 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString endTimeStr(const Context& ctx, const QString& endTime) {
    const auto instant = General::ReadItemEndTime(ctx, endTime);
    // An end time that cannot be read is shown as it was stored.
    if (!instant) return endTime;
    const TimeLocale& tl = ctx.timeLocale();
    const QDateTime local = tl.toLocal(*instant);
    return tl.pictures().formatDate(local.date(), QStringLiteral("mmm-dd-yy")) + QStringLiteral("   ") +
           DatePicture::formatTime(local.time(), QStringLiteral("hh:mm:ss AM/PM"));
}

// Back to the main window: the grid shows what the dialog changed.
void closeWithGrid(Context& ctx) {
    Load_ItemGrid(ctx);
    ctx.bidding.BidFormOpen = false;
}

// A refused check is told in a message box.
bool accepted(Context& ctx, const std::optional<QString>& error) {
    if (!error) return true;
    Dialogs::Message m;
    m.text = *error;
    ctx.dialogs().message(m);
    return false;
}

// Checks the form's amount as CheckBid writes it back.
bool amountAccepted(Context& ctx, const State& state, CheckFor what) {
    // CheckBid tidies the amount even when it then refuses it, and the form takes the tidied text
    // either way: " 5 " is refused as too short but goes back as "5".
    QString amount = ctx.bidding.BidForm.MaxBidAmt;
    const auto error = CheckBid(userLocale(ctx), amount, state.ItemQtyBox, what);
    ctx.bidding.BidForm.MaxBidAmt = amount;
    return accepted(ctx, error ? std::optional<QString>(CheckMessage(*error)) : std::nullopt);
}

// Takes ASCII digits only; QChar::isDigit would also let through the digits of other scripts.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// True for locales that group with a blank, often a no-break space, where 1015 is written "1 015".
bool blankGroup(const QString& group) {
    return group.size() == 1 && group.at(0).isSpace();
}

// The text without a currency sign before or after it: the locale's symbol or code, or "$".
QString withoutCurrency(const QLocale& locale, QString t) {
    // At most one sign goes, from one end: "USD 15.00" in a US locale gives "15.00".
    for (const QString& symbol : {locale.currencySymbol(QLocale::CurrencySymbol),
                                  locale.currencySymbol(QLocale::CurrencyIsoCode), QStringLiteral("$")}) {
        // Every text starts with an empty string, so an empty symbol would end the search before
        // the later ones were tried.
        if (symbol.isEmpty()) continue;
        if (t.startsWith(symbol)) return t.mid(symbol.size()).trimmed();
        if (t.endsWith(symbol)) return t.chopped(symbol.size()).trimmed();
    }
    return t;
}

// Rolls over within the unit without a carry: with top 59, a step up from 59 gives 0 and a step
// down from 0 gives 59.
void wrap(qint32& unit, int step, qint32 top) {
    unit += step;
    if (unit > top) unit = 0;
    if (unit < 0) unit = top;
}

} // namespace

std::optional<double> LocaleNumber(const QLocale& locale, const QString& text) {
    QString t = withoutCurrency(locale, text.trimmed());
    if (t.isEmpty()) return std::nullopt;
    const QString group = locale.groupSeparator();
    if (!group.isEmpty()) {
        t.remove(group);
        // Someone typing a number uses the ordinary space even where the locale's separator is a
        // no-break one.
        if (group.at(0).isSpace()) t.remove(QLatin1Char(' '));
    }
    bool ok = false;
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    double n = plain.toDouble(t, &ok);
    // Second try with a decimal point, for text such as "2.5" in a locale that writes "2,5" and
    // does not group with points.
    if (!ok) n = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    return n;
}

// Looks only at which characters occur, not where they stand: "0.50" passes, while "0.00", "-5"
// and an empty text do not. CheckBid tests the form afterwards.
bool ReadsAsAmount(const QLocale& locale, const QString& amount) {
    const QString t = withoutCurrency(locale, amount.trimmed());
    const bool blanks = blankGroup(locale.groupSeparator());
    bool aboveZero = false;
    for (const QChar c : t) {
        if (isDigit(c)) {
            aboveZero |= c != QLatin1Char('0');
            continue;
        }
        if (c != QLatin1Char(',') && c != QLatin1Char('.') && !(blanks && c.isSpace())) return false;
    }
    return aboveZero;
}

// The first failed check decides the message; nothing returned means the bid is accepted. The
// amount is rewritten in place on the way, so "$15.00" leaves as "15.00".
std::optional<QString> CheckBid(const QLocale& locale, QString& amount, const QString& quantity,
                                CheckFor checkFor) {
    amount = amount.trimmed();
    // An amount not above 0 is no bid either: the site would refuse it when it is too late.
    if (!ReadsAsAmount(locale, amount)) return kNoBid;
    // Also keeps the index in the next check from going below 0.
    if (amount.size() < 3) return kShortBid;
    // The third character from the end must be the point, which asks for two decimals: "15.00"
    // passes, "15.5" and "15,00" do not.
    if (amount.at(amount.size() - 3) != QLatin1Char('.'))
        return checkFor == CheckFor::EnterBid ? kDecimalAtEnter : kDecimalAtValidate;
    // The site takes the number alone: the locale's sign, which check 2 lets through, goes too.
    amount = withoutCurrency(locale, amount);
    // The site reads digits and a point; "1,015.00" would go out as typed.
    const std::optional<QString> plain = UngroupedAmount(amount, locale.groupSeparator());
    if (!plain) return checkFor == CheckFor::EnterBid ? kDecimalAtEnter : kDecimalAtValidate;
    amount = *plain;
    // Quantity comes last, so the amount is already in its plain form when a missing, unreadable
    // or zero quantity is refused.
    const auto qty = LocaleNumber(locale, quantity);
    if (!qty || !(*qty > 0)) return kBadQuantity;
    return std::nullopt;
}

// The hint on how to write an amount would mislead after a quantity error, so that message goes
// alone.
QString CheckMessage(const QString& message) {
    if (message == kBadQuantity) return message;
    return message + QLatin1Char('\n') + kAmountForm;
}

std::optional<QString> CheckLead(qint32 leadSecs) {
    if (leadSecs < 1) return kNoLead;
    return std::nullopt;
}

// Equality counts: with 30 seconds left, a lead of 30 means the bid would be due now. An item
// already over gives true as well.
bool LeadOverTimeLeft(qint32 leadSecs, qint64 remainSecs) {
    return leadSecs >= remainSecs;
}

// The range is applied before the cast, since converting a double too large for qint32 is
// undefined. Anything not finite becomes 0, which CheckLead refuses.
qint32 ClampLead(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    const double whole = std::nearbyint(seconds);
    return qint32(std::clamp(whole, 0.0, double(kMaxLeadSecs)));
}

// Splits the seconds into the three units and their text: 3725 gives 1, 62 - 60 = 2 and 3725 -
// 3600 - 120 = 5, shown as "01:02:05". LeadSecs reverses it from the units, not from the text.
void DisplayBidTime(State& state, qint32 seconds) {
    seconds = ClampLead(seconds);
    state.BidHrs = seconds / 3600;
    state.BidMins = seconds / 60 - 60 * state.BidHrs;
    state.BidSecs = seconds - 3600 * state.BidHrs - 60 * state.BidMins;
    state.BidTime =
        two(state.BidHrs) + QLatin1Char(':') + two(state.BidMins) + QLatin1Char(':') + two(state.BidSecs);
}

qint32 LeadSecs(const State& state) {
    return state.BidHrs * 3600 + state.BidMins * 60 + state.BidSecs;
}

// The positions run from 0, before the first digit of "hh:mm:ss", to 8, after the last.
void BidTime_Click(State& state, int caret) {
    state.TimeCaret = std::clamp(caret, 0, 8);
}

void VScroll1_Change(State& state, int value) {
    state.VScroll1 = value;
    // The bar is put back to rest after each step, and that value must not count as a step of its
    // own.
    if (value == kScrollRest) return;
    const int step = value < kScrollRest ? 1 : -1;
    // The caret picks the unit: 0 to 2 the hours, 3 to 5 the minutes, later positions the seconds.
    // A value below rest counts up, one above it down.
    if (state.TimeCaret <= 2)
        wrap(state.BidHrs, step, 23);
    else if (state.TimeCaret <= 5)
        wrap(state.BidMins, step, 59);
    else
        wrap(state.BidSecs, step, 59);
    // Going through the total puts the new units under the same upper limit as a loaded lead.
    DisplayBidTime(state, LeadSecs(state));
    state.VScroll1 = kScrollRest;
}

State Form_Load(Context& ctx) {
    BiddingState& b = ctx.bidding;
    State s;
    // Form_Unload enables the window again, so each load needs its unload.
    ctx.mainWindow().setEnabled(false);
    b.BidFormOpen = true;

    // Every opening starts from the design state.
    b.BidForm = BidFormLabels{};
    b.BidForm.ValStatusVisible = {false, false, true};
    b.BidForm.ElaspedTime = QStringLiteral("Time:");
    b.BidFormTimeRemainLab.setText(kTimeRemaining);
    s.BoxColor = ctx.settings.GridColor;

    // Index 0 means no selection. The dialog then fills from a blank item, and the empty number
    // makes the later handlers treat the item as gone.
    const int index = SelectedItemIndex(ctx);
    b.BidFormItemNum = index ? ctx.items.AucItems[index].ItemNum : QString();
    s.Loaded = index != 0;
    const AuctionItem item = index ? ctx.items.AucItems[index] : AuctionItem{};

    s.ItemInfoLab = QStringLiteral("Item ") + item.ItemNum + QStringLiteral(" - ") + item.Title;
    s.EndTimeStr = endTimeStr(ctx, item.EndTime);
    s.AucEndsLab = QStringLiteral(" Auction Ends:  ") + s.EndTimeStr;
    s.VScroll1 = kScrollRest;
    const QString minBid = QStringLiteral("Minimum Bid: ") + item.MinBid;
    b.MinBidLab.setText(minBid);
    b.BidForm.MinBidLab = minBid;
    // Both remembered texts start equal to the labels, so the first Mirror sees a change only if
    // something wrote to one after this.
    s.SeenChannelMinBid = minBid;
    s.SeenMinBidLab = minBid;
    b.HibidLab.setText(QStringLiteral("High Bid: ") + item.HighBid);
    b.BidForm.MaxBidAmt = item.MaxBid;
    s.IBOpt = item.IntelliBid != 0;

    // A lead of 0 means none was set for this item; the lead last entered is offered instead, or
    // the default when no stored number can be had.
    if (item.BidLead != 0) {
        DisplayBidTime(s, item.BidLead);
    } else {
        const auto last =
            ReadSettingNumber(ctx, app(), options(), QString::fromLatin1(Catalogue::Options::LastBidTime),
                              Catalogue::Options::LastBidTimeDefault);
        DisplayBidTime(s, ClampLead(last.value_or(kDefaultLeadSecs)));
    }

    // A quantity that is missing, unreadable or not above 1 is shown as "1", which also passes
    // CheckBid.
    const auto qty = LocaleNumber(userLocale(ctx), item.Qty);
    s.ItemQtyBox = qty && *qty > 1 ? item.Qty.trimmed() : QStringLiteral("1");

    s.AutoDial = item.AutoDial != 0;
    const auto dialType =
        ReadSettingInteger(ctx, app(), options(), QString::fromLatin1(Catalogue::Options::AutoDialType),
                           Catalogue::Options::AutoDialTypeDefault);
    // Type 2 switches the auto-dial choice off, and with it the question in OKBid_Click. A setting
    // that gives no value counts as 0 and leaves it on.
    s.AutoDialEnabled = dialType.value_or(0) != 2;
    // Position 7 lies in the seconds, so the scroll bar steps those until the user clicks
    // elsewhere.
    s.TimeCaret = 7;
    return s;
}

// Returns true only once the bid is written to the item. A refusal leaves the item as it was,
// though the form's amount may be tidied and state.AutoDial already set.
bool OKBid_Click(Context& ctx, State& state) {
    if (itemIndex(ctx) == 0) {
        report(ctx, kBidSaveError, kItemGone);
        return false;
    }
    if (!amountAccepted(ctx, state, CheckFor::EnterBid)) return false;
    if (!accepted(ctx, CheckLead(LeadSecs(state)))) return false;
    // Brings ctx.items.RemainSecs up to date for this item; the comparison below reads it.
    Get_Remaining_Secs(ctx, itemIndex(ctx));
    const bool leadQuestion = LeadOverTimeLeft(LeadSecs(state), ctx.items.RemainSecs);
    const bool dialQuestion = state.AutoDialEnabled && !state.AutoDial;
    // A question would hold a wait below it: the bid is set up once that wait is over.
    if ((leadQuestion || dialQuestion) && RefuseWhileWaiting(ctx)) return false;
    // Enter on the lead question does not send the bid at once.
    if (leadQuestion &&
        ask(ctx, kLeadOverTimeLeft, kLeadOverTimeLeftTitle, Dialogs::Answer::No) != Dialogs::Answer::Yes)
        return false;
    // Answering No here does not stop the bid, unlike the lead question; it is stored without
    // auto-dial.
    if (dialQuestion &&
        ask(ctx, kAutoDialQuestion, kAutoDialTitle, Dialogs::Answer::Yes) == Dialogs::Answer::Yes)
        state.AutoDial = true;
    // A question waited: the list may have been re-sorted meanwhile.
    const int index = itemIndex(ctx);
    // The item may also have left the list while a question stood open, and nothing may be written
    // to index 0.
    if (index == 0) {
        report(ctx, kBidSaveError, kItemGone);
        return false;
    }
    AuctionItem& item = ctx.items.AucItems[index];
    item.MaxBid = ctx.bidding.BidForm.MaxBidAmt;
    item.BidUser = ctx.settings.CurrentUser;
    item.IntelliBid = state.IBOpt ? 1 : 0;
    // Drops the outcome of an earlier validation, so PlaceBid_Click does not send the changed bid
    // until it has been validated again.
    item.BidStatus.clear();
    item.BidKey.clear();
    item.BidLead = LeadSecs(state);
    item.Qty = state.ItemQtyBox;
    item.AutoDial = state.AutoDial ? 1 : 0;
    // A reply still on its way for the earlier bid must not touch this one.
    BidChannels::ResetRequests(ctx, item.ItemNum);
    const bool stored =
        WriteSetting(ctx, app(), options(), QString::fromLatin1(Catalogue::Options::LastBidTime),
                     QString::number(item.BidLead));
    Save_Auction_Items(ctx, false);
    closeWithGrid(ctx);
    // The bid itself is stored and saved; only the default for new bids was lost.
    if (!stored) report(ctx, kBidSaveError, kSettingNotStored);
    return true;
}

void ValidateBid_Click(Context& ctx, State& state) {
    const int index = itemIndex(ctx);
    if (index == 0) {
        report(ctx, kValidateError, kItemGone);
        return;
    }
    if (!amountAccepted(ctx, state, CheckFor::ValidateBid)) return;
    AuctionItem& item = ctx.items.AucItems[index];
    // The review works from the item, so the amount and quantity go there first. The lead is not
    // taken over, and the dialog stays open.
    item.MaxBid = ctx.bidding.BidForm.MaxBidAmt;
    item.Qty = state.ItemQtyBox;
    ctx.bidding.BidForm.ValStatusVisible = {true, false, false};
    item.BidUser = ctx.settings.CurrentUser;
    // Comes last because the call may sign the user in first and take a while; the item reference
    // is not used after it.
    Validate_Bid(ctx, index);
}

void PlaceBid_Click(Context& ctx, State&) {
    const int index = itemIndex(ctx);
    // Only a validated bid is sent. A listed item in another state sends nothing, and the dialog
    // closes without a message.
    if (index != 0 && ctx.items.AucItems[index].BidStatus == BidStatusText::kValidated) {
        AuctionItem& item = ctx.items.AucItems[index];
        OpLog::Write(ctx, QStringLiteral(" - Placing Manual Bid for Item - ") + item.ItemNum);
        // Set before the call, because Place_Bid posts in the session of the item's bid user.
        item.BidUser = ctx.settings.CurrentUser;
        Place_Bid(ctx, index);
    } else if (index == 0) {
        report(ctx, kPlaceError, kItemGone);
    }
    closeWithGrid(ctx);
}

void CancelBid_Click(Context& ctx, State&) {
    const int index = itemIndex(ctx);
    if (index != 0) {
        AuctionItem& item = ctx.items.AucItems[index];
        item.MaxBid.clear();
        item.IntelliBid = 0;
        item.BidStatus.clear();
        item.BidLead = 0;
        item.Qty = QStringLiteral("1");
        item.AutoDial = 0;
    }
    // Uses the stored number rather than the item, so replies still on their way go stale even
    // when the item has left the list.
    if (!ctx.bidding.BidFormItemNum.isEmpty()) BidChannels::ResetRequests(ctx, ctx.bidding.BidFormItemNum);
    Save_Auction_Items(ctx, false);
    closeWithGrid(ctx);
}

// Undoes nothing: an amount and quantity that Validate wrote to the item stay there.
void Exit_Click(Context& ctx) {
    ctx.bidding.BidFormOpen = false;
}

void MinBidLab_Click(Context& ctx, State&) {
    const int index = itemIndex(ctx);
    if (index == 0) return;
    const QString& minBid = ctx.items.AucItems[index].MinBid;
    if (minBid.isEmpty()) return;
    // Skips whatever stands before the number, such as a currency sign.
    const auto digit = std::find_if(minBid.begin(), minBid.end(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    // The page's amount is in the user's number format ("12,50" in German); the box takes digits
    // and a point in every locale, as Enter Bid leaves them. One that does not read gives nothing.
    const auto cents = digit == minBid.end()
                           ? std::nullopt
                           : ReadAmount(minBid.mid(digit - minBid.begin()), PageAmountForm(ctx));
    // Builds the text from whole cents to keep two decimals: 1205 gives 12 and 5, written "12.05".
    // CheckBid would refuse "12.5".
    ctx.bidding.BidForm.MaxBidAmt =
        cents
            ? QString::number(*cents / 100) + QStringLiteral(".%1").arg(*cents % 100, 2, 10, QLatin1Char('0'))
            : QString();
}

void ManBid_Click(Context& ctx, State& state) {
    bool& manual = ctx.bidding.BidForm.ManualFrameVisible;
    manual = !manual;
    // The text names the mode not showing now, the one the next click brings.
    state.ManBid = manual ? kAutoMode : kManualMode;
}

void Form_KeyDown(State& state, int, int shift) {
    // Bits 1 and 2 must both be set and bit 4 clear: 3 passes, 7 does not. The key itself does not
    // matter, and the choice is only ever switched on here.
    const bool shiftCtrl = (shift & 3) == 3 && (shift & 4) == 0;
    if (shiftCtrl && !state.AutoDialEnabled) state.AutoDialEnabled = true;
}

void Form_Unload(Context& ctx) {
    ctx.bidding.BidFormOpen = false;
    // With the number gone, a handler called later finds no item instead of changing the last one.
    ctx.bidding.BidFormItemNum.clear();
    ctx.mainWindow().setEnabled(true);
}

// Compares each copy of the label with the text last seen and carries a change across, so it has
// to be called repeatedly while the dialog is open. When both changed, the one in BidForm wins.
void Mirror(Context& ctx, State& state) {
    BiddingState& b = ctx.bidding;
    if (b.BidForm.MinBidLab != state.SeenChannelMinBid) {
        state.SeenChannelMinBid = b.BidForm.MinBidLab;
        b.MinBidLab.setText(b.BidForm.MinBidLab);
    } else if (b.MinBidLab.text() != state.SeenMinBidLab) {
        // The item refresh wrote the label: the channels' copy follows it.
        b.BidForm.MinBidLab = b.MinBidLab.text();
        state.SeenChannelMinBid = b.BidForm.MinBidLab;
    }
    // Read back after either branch, so that a text written here is not taken for an outside
    // change on the next call.
    state.SeenMinBidLab = b.MinBidLab.text();
}

} // namespace BidForm
