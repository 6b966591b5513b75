#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "bidding/ui/AlarmDialog.h"
#include "bidding/ui/BidFormDialog.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {
// One item, its row selected, a current user.
struct Shown {
    explicit Shown(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : t(QTimeZone::utc(), locale) {
        General::LoadLocaleValues(t.ctx);
        OpLog::Open(t.ctx);
        t.ctx.settings.CurrentUser = QStringLiteral("me");
        AuctionItem it;
        it.ItemNum = QStringLiteral("4711");
        it.Title = QStringLiteral("<b>Brass</b> lamp");
        it.EndTime = QStringLiteral("Mar-05-24    3:04:05 PM");
        it.HighBid = QStringLiteral("US $10.00");
        it.MinBid = QStringLiteral("US $10.50");
        it.Qty = QStringLiteral("1");
        it.AutoDial = 1;
        it.ChangeFlags = QStringLiteral("0");
        // The tests read this item back as AucItems[1], so index 0 of the list is not an item of
        // the user's, and ItemCount below is 1 rather than the list's size.
        t.ctx.items.AucItems.append(it);
        t.ctx.items.ItemCount = 1;
        Load_ItemGrid(t.ctx);
        // Selected once the grid has been loaded; this row is how the dialog knows which item it
        // is for.
        t.ctx.items.SelRow = 1;
    }
    // The destructor's body runs before the members are destroyed, so the log is closed while its
    // context still exists.
    ~Shown() { OpLog::Close(t.ctx); }
    TestContext t;
};

// Searches the whole widget tree by object name and type. A missing name, or one held by a control
// of another type, aborts the run with that name, so the result is never null and callers use it
// without a check.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}
QString labelText(QWidget& w, const char* name) {
    return child<QLabel>(w, name)->text();
}
} // namespace

// Each slot is one test with a fresh context, so nothing carries over between them. A slot ending
// in _data fills the table for the test of the same name, which then runs once per row.
class TestBidFormDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheTexts();
    void enterBidThroughItsButton();
    void enterInABoxStores_data();
    void enterInABoxStores();
    void enterInManualModeSendsNothing_data();
    void enterInManualModeSendsNothing();
    void enterWithALeadOverTheTimeLeftAsks();
    void negativeAmountIsRefused();
    void minimumBidClickedIsEntered_data();
    void minimumBidClickedIsEntered();
    void noLeadTimeIsRefused();
    void escapeIsExit();
    void showsWhatTheChannelsWrite();
    void scrollBarStepsTheLeadTime();
    void alarmDialogStoresTheWord();
};

void TestBidFormDialog::showsTheTexts() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessaly Quillon II Bid Setup"));
    // Without a close button in the title bar, the user leaves through the dialog's own controls
    // or Esc.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dlg.size(), QSize(388, 320));
    QCOMPARE(labelText(dlg, "ItemInfoLab"), QStringLiteral("Item 4711 - <b>Brass</b> lamp"));
    // The title holds markup on purpose: as plain text its tags stay visible, as the text above
    // expects, instead of turning the word bold.
    QCOMPARE(child<QLabel>(dlg, "ItemInfoLab")->textFormat(), Qt::PlainText);
    // The hour is padded to two digits and one blank is dropped, so "    3:04:05" becomes "
    // 03:04:05" and the width stays the same.
    QCOMPARE(labelText(dlg, "AucEndsLab"), QStringLiteral(" Auction Ends:  Mar-05-24   03:04:05 PM"));
    QCOMPARE(labelText(dlg, "TimeRemainLab"), QStringLiteral("Time Remaining"));
    QCOMPARE(labelText(dlg, "HibidLab"), QStringLiteral("High Bid: US $10.00"));
    QCOMPARE(labelText(dlg, "MinBidLab"), QStringLiteral("Minimum Bid: US $10.50"));
    QCOMPARE(child<QLabel>(dlg, "MinBidLab")->toolTip(),
             QStringLiteral("Click Me to Enter Minimum Bid Amount"));
    QCOMPARE(labelText(dlg, "Label3"), QStringLiteral("Your Maximum Bid:"));
    QCOMPARE(labelText(dlg, "Label1"), QStringLiteral("Item Quantity:"));
    QCOMPARE(child<QLineEdit>(dlg, "ItemQtyBox")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(dlg, "MaxBidAmt")->maxLength(), 10);
    // No LastBidTime has been written in this test, so this is the default lead of 15 seconds.
    QCOMPARE(child<QLineEdit>(dlg, "BidTime")->text(), QStringLiteral("00:00:15"));
    QVERIFY(child<QLineEdit>(dlg, "BidTime")->isReadOnly());
    QCOMPARE(child<QPushButton>(dlg, "ManBid")->text(), QStringLiteral("Manual Mode"));
    QVERIFY(child<QCheckBox>(dlg, "AutoDial")->isChecked());
    // The dialog has not been shown, so isVisible() would be false for each child; isHidden()
    // tells only whether the control itself was hidden.
    QVERIFY(!child<QFrame>(dlg, "RegBidDisplay")->isHidden());
    QVERIFY(child<QFrame>(dlg, "ManualFrame")->isHidden());
    // Constructing the dialog is enough to mark the form open and disable the main window; show()
    // is not needed. Leaving must undo both, as checked at the end.
    QVERIFY(s.t.ctx.bidding.BidFormOpen);
    QVERIFY(!s.t.mainWindow.enabled);

    // The one-second tick writes the remaining time.
    s.t.ctx.bidding.BidFormTimeRemainLab.setText(QStringLiteral("Time Remaining: 00:01:05"));
    // The text arrives without a call to refresh(), so this label follows its source directly.
    QCOMPARE(labelText(dlg, "TimeRemainLab"), QStringLiteral("Time Remaining: 00:01:05"));

    QTest::mouseClick(child<QPushButton>(dlg, "Exit"), Qt::LeftButton);
    // Exit gives Accepted just as a stored bid does, so the result alone does not tell whether a
    // bid was entered.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!s.t.ctx.bidding.BidFormOpen);
    QVERIFY(s.t.mainWindow.enabled);
}

void TestBidFormDialog::enterBidThroughItsButton() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    QLineEdit* amount = child<QLineEdit>(dlg, "MaxBidAmt");
    QTest::keyClicks(amount, QStringLiteral("$23.45"));
    QLineEdit* qty = child<QLineEdit>(dlg, "ItemQtyBox");
    // The box already holds "1"; without the selection the typed 2 would be added to it instead of
    // replacing it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(dlg, "OKBid"), Qt::LeftButton);
    QVERIFY(s.t.dialogs.messages.isEmpty());
    const AuctionItem& it = s.t.ctx.items.AucItems[1];
    // The dollar sign that was typed is not stored.
    QCOMPARE(it.MaxBid, QStringLiteral("23.45"));
    QCOMPARE(it.Qty, QStringLiteral("2"));
    // The lead is stored in seconds: the untouched 00:00:15 gives 15.
    QCOMPARE(it.BidLead, 15);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(s.t.mainWindow.enabled);
}

void TestBidFormDialog::enterInABoxStores_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    // Three boxes with two keys each make six rows. QtTest turns the plain C strings into QString,
    // which matches the column's type.
    for (const char* box : {"MaxBidAmt", "ItemQtyBox", "BidTime"}) {
        QTest::addRow("Return in %s", box) << box << int(Qt::Key_Return);
        QTest::addRow("Enter in %s", box) << box << int(Qt::Key_Enter);
    }
}

// Enter where the user pressed it stores the bid as Enter Bid does.
void TestBidFormDialog::enterInABoxStores() {
    QFETCH(QString, box);
    QFETCH(int, key);
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    // setFocus() takes effect only in an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClicks(child<QLineEdit>(dlg, "MaxBidAmt"), QStringLiteral("23.45"));
    QLineEdit* target = child<QLineEdit>(dlg, box.toLatin1().constData());
    target->setFocus();
    // A real keypad Enter carries the keypad modifier, the main Return key does not; the test
    // sends each as the keyboard would.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QVERIFY(s.t.dialogs.messages.isEmpty());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const AuctionItem& it = s.t.ctx.items.AucItems[1];
    QCOMPARE(it.MaxBid, QStringLiteral("23.45"));
    QCOMPARE(it.BidLead, 15);
    QVERIFY(!s.t.ctx.bidding.BidFormOpen);
}

void TestBidFormDialog::enterInManualModeSendsNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("MaxBidAmt") << "MaxBidAmt";
    QTest::newRow("ItemQtyBox") << "ItemQtyBox";
}

// With the manual frame shown, Enter neither validates nor places, and stores nothing.
void TestBidFormDialog::enterInManualModeSendsNothing() {
    QFETCH(QString, box);
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The mode is switched before anything is typed, so both keys below meet the dialog in manual
    // mode with a valid amount in the box.
    QTest::mouseClick(child<QPushButton>(dlg, "ManBid"), Qt::LeftButton);
    QVERIFY(!child<QFrame>(dlg, "ManualFrame")->isHidden());
    QTest::keyClicks(child<QLineEdit>(dlg, "MaxBidAmt"), QStringLiteral("23.45"));
    QLineEdit* target = child<QLineEdit>(dlg, box.toLatin1().constData());
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(dlg.isVisible());
    QVERIFY(s.t.dialogs.messages.isEmpty());
    // Only the third status label is on, the one reading "Bid NOT Validated", so no validation has
    // run. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(s.t.ctx.bidding.BidForm.ValStatusVisible, (std::array<bool, 3>{false, false, true}));
    const AuctionItem& it = s.t.ctx.items.AucItems[1];
    QVERIFY(it.MaxBid.isEmpty());
    QVERIFY(it.BidStatus.isEmpty());
    QCOMPARE(it.BidLead, 0);
    QVERIFY(s.t.ctx.bidding.BidFormOpen);
}

// The item ends in 5:23 and the lead box shows 00:48:15: Enter asks whether the bid should go at
// once; No leaves the dialog open with nothing stored.
void TestBidFormDialog::enterWithALeadOverTheTimeLeftAsks() {
    Shown s;
    AuctionItem& item = s.t.ctx.items.AucItems[1];
    // 323'000 ms is 5 * 60 + 23 seconds, counted from the context's own clock and not the
    // machine's.
    item.EndTime = General::FormatItemEndTime(s.t.ctx, s.t.clock.nowUtcMs() + 323'000);
    // 49 * 60 + 15 = 2955 seconds, shown as 00:49:15. It must be written before the dialog is
    // built, which takes its starting lead from it.
    WriteSetting(s.t.ctx, QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("LastBidTime"),
                 QString::number(49 * 60 + 15));
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The caret in the minutes, one step down with the lower arrow.
    QLineEdit* bidTime = child<QLineEdit>(dlg, "BidTime");
    // The middle of the box falls in the minutes of 00:49:15, and the caret decides which part a
    // step changes.
    QTest::mouseClick(bidTime, Qt::LeftButton, {}, bidTime->rect().center());
    // Adding to the bar's value is the lower arrow, which takes one off: 49 minutes become 48.
    child<QScrollBar>(dlg, "VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bidTime->text(), QStringLiteral("00:48:15"));
    QLineEdit* amount = child<QLineEdit>(dlg, "MaxBidAmt");
    QTest::keyClicks(amount, QStringLiteral("20.00"));
    // Queued before the key press, because the question is asked and answered while the key is
    // being handled.
    s.t.dialogs.answers << Dialogs::Answer::No;
    QTest::keyClick(amount, Qt::Key_Return);
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QCOMPARE(
        s.t.dialogs.messages[0].text,
        QStringLiteral("The Lead Time Is Longer Than the Time Remaining: the Bid Will Be Placed at Once. "
                       "Continue?"));
    QVERIFY(dlg.isVisible());
    QVERIFY(item.MaxBid.isEmpty());
    QCOMPARE(item.BidLead, 0);
    // The dialog must be able to ask again after a No; the recorded messages add up, so the second
    // question makes two.
    s.t.dialogs.answers << Dialogs::Answer::Yes;
    QTest::keyClick(amount, Qt::Key_Return);
    QCOMPARE(s.t.dialogs.messages.size(), 2);
    QVERIFY(!dlg.isVisible());
    // 48 * 60 + 15 = 2895 seconds: the lead is stored as shown and not cut to the 323 seconds
    // left.
    QCOMPARE(s.t.ctx.items.AucItems[1].BidLead, 48 * 60 + 15);
}

void TestBidFormDialog::minimumBidClickedIsEntered_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("minBid"); // as the page reader wrote it
    // The expected text of the amount box: no grouping marks and a dot before the cents, whatever
    // the locale wrote.
    QTest::addColumn<QString>("box");
    QTest::newRow("en_US") << "en_US"
                           << "1,234.50"
                           << "1234.50";
    QTest::newRow("de_DE") << "de_DE"
                           << "12,50"
                           << "12.50";
    // Dot and comma swap roles here: "1.234,50" must become "1234.50", not 1.23.
    QTest::newRow("nl_NL thousands") << "nl_NL"
                                     << "1.234,50"
                                     << "1234.50";
}

// A click on the minimum bid, then Enter Bid: the bid is taken in every locale.
void TestBidFormDialog::minimumBidClickedIsEntered() {
    QFETCH(QString, locale);
    QFETCH(QString, minBid);
    QFETCH(QString, box);
    // Braces are needed: with round brackets this line would declare a function named s.
    Shown s{QLocale(locale)};
    // Changed before the dialog is built, so that the click finds this amount.
    s.t.ctx.items.AucItems[1].MinBid = minBid;
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(child<QLabel>(dlg, "MinBidLab"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(dlg, "MaxBidAmt")->text(), box);
    // The second half of the check: the text the click put in the box must also pass the dialog's
    // own reading of amounts under the same locale.
    QTest::mouseClick(child<QPushButton>(dlg, "OKBid"), Qt::LeftButton);
    QVERIFY(s.t.dialogs.messages.isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(s.t.ctx.items.AucItems[1].MaxBid, box);
}

// "-5.00" typed and Enter Bid clicked: refused with the no-bid message, nothing stored.
void TestBidFormDialog::negativeAmountIsRefused() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* amount = child<QLineEdit>(dlg, "MaxBidAmt");
    QTest::keyClicks(amount, QStringLiteral("-5.00"));
    QTest::mouseClick(child<QPushButton>(dlg, "OKBid"), Qt::LeftButton);
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QCOMPARE(
        s.t.dialogs.messages[0].text,
        QStringLiteral("Error! No Bid or Invalid Bid Entered.\nEnter the amount as 1250.00 or 1,250.00"));
    // A refusal leaves the dialog open, so the user can correct the amount.
    QVERIFY(dlg.isVisible());
    const AuctionItem& it = s.t.ctx.items.AucItems[1];
    QVERIFY(it.MaxBid.isEmpty());
    QCOMPARE(it.BidLead, 0);
}

// The lead time stepped down to 00:00:00 with the lower arrow and Enter Bid clicked: refused in
// a message box, the dialog stays, nothing stored.
void TestBidFormDialog::noLeadTimeIsRefused() {
    Shown s;
    // Starting from one second, a single step reaches zero. The caret is not placed in this test,
    // and the step then changes the seconds.
    WriteSetting(s.t.ctx, QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("LastBidTime"),
                 QStringLiteral("1"));
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(child<QLineEdit>(dlg, "MaxBidAmt"), QStringLiteral("20.00"));
    QCOMPARE(child<QLineEdit>(dlg, "BidTime")->text(), QStringLiteral("00:00:01"));
    child<QScrollBar>(dlg, "VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(child<QLineEdit>(dlg, "BidTime")->text(), QStringLiteral("00:00:00"));
    QTest::mouseClick(child<QPushButton>(dlg, "OKBid"), Qt::LeftButton);
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QCOMPARE(s.t.dialogs.messages[0].text,
             QStringLiteral("Error! A Bid Needs a Lead Time of at Least 1 Second."));
    QVERIFY(dlg.isVisible());
    const AuctionItem& it = s.t.ctx.items.AucItems[1];
    QVERIFY(it.MaxBid.isEmpty());
    QCOMPARE(it.BidLead, 0);
    // Still the "1" written above: the refused zero was not saved as the last lead time either.
    QCOMPARE(ReadSetting(s.t.ctx, QStringLiteral("TQRev12"), QStringLiteral("Options"),
                         QStringLiteral("LastBidTime"), ""),
             QStringLiteral("1"));
}

// Esc, typed in the amount box, leaves as Exit does and stores nothing; while an automatic
// dial-up runs it cancels the dial and the dialog stays.
void TestBidFormDialog::escapeIsExit() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QLineEdit* amount = child<QLineEdit>(dlg, "MaxBidAmt");
    QTest::keyClicks(amount, QStringLiteral("23.45"));
    // No dial-up runs here; the flag alone makes Esc take its other path.
    s.t.ctx.connection.AutoDialBusy = true;
    QTest::keyClick(amount, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    // Esc only asks the dial to stop by setting this flag. The busy flag is cleared by hand below,
    // since there is no dial to do it.
    QVERIFY(s.t.ctx.connection.DialCancel);
    s.t.ctx.connection.AutoDialBusy = false;
    QTest::keyClick(amount, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QVERIFY(!s.t.ctx.bidding.BidFormOpen);
    // The amount typed before Esc is dropped, although Exit and Enter Bid end with the same result
    // code.
    QVERIFY(s.t.ctx.items.AucItems[1].MaxBid.isEmpty());
    QVERIFY(s.t.mainWindow.enabled);
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestBidFormDialog::showsWhatTheChannelsWrite() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    QTest::mouseClick(child<QPushButton>(dlg, "ManBid"), Qt::LeftButton);
    // The button names the mode it switches to, so it reads "Auto Mode" while manual mode is on.
    QCOMPARE(child<QPushButton>(dlg, "ManBid")->text(), QStringLiteral("Auto Mode"));
    QVERIFY(!child<QFrame>(dlg, "ManualFrame")->isHidden());
    QVERIFY(child<QFrame>(dlg, "RegBidDisplay")->isHidden());
    QVERIFY(!child<QLabel>(dlg, "ValStatusBox2")->isHidden());
    QCOMPARE(labelText(dlg, "ValStatusBox2"), QStringLiteral("Bid NOT Validated"));
    QCOMPARE(labelText(dlg, "ElaspedTime"), QStringLiteral("Time:"));

    // What a failed validation with Auto Insert writes, as the channels write it.
    BidFormLabels& form = s.t.ctx.bidding.BidForm;
    QVERIFY(form.ManualFrameVisible);
    // Position n in this array belongs to the label ValStatusBox followed by n, so the middle one
    // is now on.
    form.ValStatusVisible = {false, true, false};
    form.ElaspedTime = QStringLiteral("Time: 1.23");
    form.MaxBidAmt = QStringLiteral("11.00");
    form.MinBidLab = QStringLiteral("Minimum Bid: 11.00");
    // These are plain fields, so the controls keep their old texts until refresh() copies them
    // over.
    dlg.refresh();
    QVERIFY(child<QLabel>(dlg, "ValStatusBox0")->isHidden());
    QVERIFY(!child<QLabel>(dlg, "ValStatusBox1")->isHidden());
    QVERIFY(child<QLabel>(dlg, "ValStatusBox2")->isHidden());
    QCOMPARE(labelText(dlg, "ValStatusBox1"), QStringLiteral("Bid Validated"));
    QCOMPARE(labelText(dlg, "ElaspedTime"), QStringLiteral("Time: 1.23"));
    // The copy also overwrites the amount box, where the user types.
    QCOMPARE(child<QLineEdit>(dlg, "MaxBidAmt")->text(), QStringLiteral("11.00"));
    QCOMPARE(labelText(dlg, "MinBidLab"), QStringLiteral("Minimum Bid: 11.00"));
    // The item refresh writes the labels at once.
    s.t.ctx.bidding.HibidLab.setText(QStringLiteral("High Bid: US $12.00"));
    // No refresh() in between: unlike the fields above, this label takes a new text as soon as it
    // is set.
    QCOMPARE(labelText(dlg, "HibidLab"), QStringLiteral("High Bid: US $12.00"));
}

void TestBidFormDialog::scrollBarStepsTheLeadTime() {
    Shown s;
    BidFormDialog dlg(s.t.ctx);
    QScrollBar* bar = child<QScrollBar>(dlg, "VScroll1");
    // The bar runs against the time: subtracting from its value adds a second, from 15 to 16.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // the upper arrow
    QCOMPARE(child<QLineEdit>(dlg, "BidTime")->text(), QStringLiteral("00:00:16"));
    // The bar is back at 15000 after the step, so its value does not hold the lead time; it serves
    // only as a pair of arrows.
    QCOMPARE(bar->value(), 15000);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Two steps down from 16 give 14, which also shows that steps build on the time in the box.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(child<QLineEdit>(dlg, "BidTime")->text(), QStringLiteral("00:00:14"));
    // Ctrl+Shift enables a disabled auto-dial box.
    WriteSetting(s.t.ctx, QStringLiteral("TQRev12"), QStringLiteral("Options"),
                 QStringLiteral("AutoDialType"), QStringLiteral("2"));
    // A second dialog on the same context, because the setting written above has to be in place
    // when the dialog is built.
    BidFormDialog dsl(s.t.ctx);
    QVERIFY(!child<QCheckBox>(dsl, "AutoDial")->isEnabled());
    // The keys go to the amount box, yet they act on a control elsewhere in the dialog.
    QTest::keyClick(child<QLineEdit>(dsl, "MaxBidAmt"), Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(child<QCheckBox>(dsl, "AutoDial")->isEnabled());
}

void TestBidFormDialog::alarmDialogStoresTheWord() {
    TestContext t;
    AlarmDialog dlg(t.ctx);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessaly Quillon II Alarm Settings"));
    QCOMPARE(child<QLineEdit>(dlg, "txtTime")->text(), QStringLiteral("5"));
    QLineEdit* minutes = child<QLineEdit>(dlg, "txtTime");
    minutes->selectAll();
    // One above the limit: 61 is refused and 60 below is accepted.
    QTest::keyClicks(minutes, QStringLiteral("61"));
    QTest::mouseClick(child<QPushButton>(dlg, "Exit"), Qt::LeftButton);
    QCOMPARE(t.dialogs.messages.size(), 1);
    // Rejected is also what a dialog that has not finished reports, so this shows that Exit did
    // not accept the 61.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    minutes->selectAll();
    QTest::keyClicks(minutes, QStringLiteral("60"));
    child<QCheckBox>(dlg, "chkAlarmOn")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dlg, "Exit"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // Minutes and the rest share one number, the minutes above the low byte: 60 * 256 + 4 = 15364.
    QCOMPARE(ReadSetting(t.ctx, QStringLiteral("TQRev12"), QStringLiteral("Options"),
                         QStringLiteral("AlarmValues"), ""),
             QString::number(60 * 256 + 4));
}

// Creates the QApplication that widgets need. The include below brings in the meta-object code,
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestBidFormDialog)
#include "tst_bidformdialog.moc"
