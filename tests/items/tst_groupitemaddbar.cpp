/*
 * Tests the real bar widget by sending it mouse, key and drop events and reading its labels,
 * colours, position and the stored settings. A click or key goes through the widget to its core,
 * which changes the shared item state, and the result is read from both sides so that they are
 * seen to agree. The add is faked and can click another of the bar's buttons while a run is going.
 * Since the bar can destroy itself on Exit, the fixture holds it by a guarded pointer.
 */
#include "TestContext.h"
#include "items/GroupItemAdd.h"
#include "items/ui/GroupItemAddBar.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QRubberBand>
#include <QTest>
#include <QToolButton>

namespace {

// The real bar over a fake add that records numbers and, at the add the test names, plays
// the user's click on one of the bar's buttons.
struct BarWindow {
    BarWindow() {
        // The lambda uses the bar pointer it is helping to create. That works because it is called
        // at the first add, long after the assignment.
        bar = new GroupItemAddBar(t.ctx, [this](Context&, const QString& number) {
            added << number;
            // The count is compared after the number is recorded, so clickAt starts from 1: the
            // default of 1 means during the first add.
            if (clickDuring.isEmpty() || added.size() != clickAt) return AddOutcome::Ended;
            // The click is delivered synchronously, so its handler runs in full inside the outer
            // Add All before this add returns.
            QTest::mouseClick(bar->button(clickDuring), Qt::LeftButton);
            return AddOutcome::Ended;
        });
        bar->showBar();
    }
    // The guarded pointer is null if the bar has already gone, and deleting null does nothing.
    // Deleting here, ahead of the members, also means the context is still there when the bar
    // goes.
    ~BarWindow() { delete bar.data(); }
    QString stored(const char* key) const {
        return t.settings.value(QStringLiteral("TQRev12"), QStringLiteral("Options"), QLatin1String(key))
            .value_or(QString());
    }
    void click(const QString& key) { QTest::mouseClick(bar->button(key), Qt::LeftButton); }
    // A label is visible to Qt only while its window is shown too, so this gives an empty string
    // for a hidden bar as well as for one without a label.
    QString labels() const {
        return bar->labItemListed()->isVisible()  ? QStringLiteral("Item Listed")
               : bar->labNotListed()->isVisible() ? QStringLiteral("Not Listed")
                                                  : QString();
    }

    TestContext t;
    QPointer<GroupItemAddBar> bar;
    QStringList added;
    QString clickDuring;
    qsizetype clickAt = 1;
};

// Reads the colour from the palette rather than from the screen, so no painting is needed.
QColor squareColour(const GroupItemAddBar& bar) {
    return bar.labEnable()->palette().color(QPalette::Window);
}

} // namespace

class TestGroupItemAddBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theBarAsItOpens();
    void addAllByClicks_data();
    void addAllByClicks();
    void exitDuringAddAllDestroysTheBarAfterTheRun();
    void keypadKeys_data();
    void keypadKeys();
    void theSquareSwitchesTheAutoList();
    void dragByTheHandleMovesAndSaves();
    void dropOpensOnlyWebAddresses();
};

// Fixes the look and the starting state with no settings stored: 1000 twips at 15 to the pixel
// give the position of 66, and the green square goes with Auto List being on.
void TestGroupItemAddBar::theBarAsItOpens() {
    BarWindow w;
    GroupItemAddBar& bar = *w.bar;
    QVERIFY(bar.isVisible());
    const Qt::WindowFlags flags = bar.windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool) && flags.testFlag(Qt::FramelessWindowHint) &&
            flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(bar.size(), QSize(229, 26));
    QCOMPARE(bar.pos(), QPoint(66, 66));
    QCOMPARE(bar.labNum()->text(), QStringLiteral("0 Items"));
    QCOMPARE(w.labels(), QString());
    QCOMPARE(squareColour(bar), QColor(0, 255, 0));
    QCOMPARE(bar.labEnable()->toolTip(), QStringLiteral("Turn Auto List On/Off"));
    QCOMPARE(bar.labMove()->toolTip(), QStringLiteral("Click and Drag to Move Window"));
    QCOMPARE(bar.button(QStringLiteral("AddAll"))->toolTip(), QStringLiteral("Add All Items"));
    QCOMPARE(bar.button(QStringLiteral("RemoveAll"))->toolTip(), QStringLiteral("Remove All Items"));
    QCOMPARE(bar.button(QStringLiteral("Exit"))->toolTip(), QStringLiteral("Exit Auto List"));
    QCOMPARE(bar.labItemListed()->text(), QStringLiteral("Item Listed"));
    QCOMPARE(bar.labItemListed()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(bar.labNotListed()->text(), QStringLiteral("Not Listed"));
    QCOMPARE(bar.labNotListed()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(bar.labNum()->font().bold());
    QVERIFY(w.t.ctx.items.AutoListOn);

    // The sinks' calls show on the real labels.
    w.bar->core().AddItemToList(QStringLiteral("123"));
    QCOMPARE(bar.labNum()->text(), QStringLiteral("123"));
    QCOMPARE(w.labels(), QStringLiteral("Item Listed"));
    w.bar->core().UpdateLabNum(QStringLiteral("456"));
    QCOMPARE(w.labels(), QStringLiteral("Not Listed"));
    w.bar->core().UpdateLabNum(QString());
    // The count has no special wording for a single item.
    QCOMPARE(bar.labNum()->text(), QStringLiteral("1 Items"));
    QCOMPARE(w.labels(), QString());
}

// The label column holds just the final text, as the sequence in between can't be seen from out
// here.
void TestGroupItemAddBar::addAllByClicks_data() {
    QTest::addColumn<QString>("clickDuring"); // the button clicked during the first add
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("listAfter");
    QTest::newRow("whole run") << "" << QStringList{"11", "22"} << "Auto List On" << QStringList();
    QTest::newRow("Add All again cancels")
        << "AddAll" << QStringList{"11"} << "Add Cancelled" << QStringList{"11", "22"};
    QTest::newRow("Remove All meanwhile")
        << "RemoveAll" << QStringList{"11", "22"} << "Auto List On" << QStringList();
}

void TestGroupItemAddBar::addAllByClicks() {
    QFETCH(QString, clickDuring);
    QFETCH(QStringList, added);
    QFETCH(QString, shown);
    QFETCH(QStringList, listAfter);
    BarWindow w;
    w.t.ctx.items.AutoListItems = {"11", "22"};
    w.clickDuring = clickDuring;
    // One synchronous click covers the whole run, including the button clicked inside it, so no
    // event loop is needed before the checks.
    w.click(QStringLiteral("AddAll"));
    QCOMPARE(w.added, added);
    QCOMPARE(w.bar->labNum()->text(), shown);
    QCOMPARE(w.t.ctx.items.AutoListItems, listAfter);
    QCOMPARE(squareColour(*w.bar), QColor(0, 255, 0));
    // The flags are clear after a cancelled run as well as a whole one, so the next click would
    // start a new run.
    QVERIFY(!w.t.ctx.items.GroupAddBusy && !w.t.ctx.items.GroupAddCancel);
}

// Exit is clicked from within the bar's own Add All, so destroying the bar at that point would
// pull it from under the code still running. It may disappear only after the click has returned,
// and 22 and 33 must not be added on the way out.
void TestGroupItemAddBar::exitDuringAddAllDestroysTheBarAfterTheRun() {
    BarWindow w;
    w.t.ctx.items.AutoListItems = {"11", "22", "33"};
    bool aliveAfterExit = false;
    // The Exit click is played during the first add; the bar must survive until the run returns.
    w.clickDuring = QStringLiteral("Exit");
    GroupItemAddBar* raw = w.bar;
    QObject::connect(&raw->core(), &GroupItemAdd::closeRequested, [&] {
        // Pushes through any deletion already posted when the close is requested. The guarded
        // pointer then tells whether the bar outlived that moment.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterExit = !w.bar.isNull();
    });
    w.click(QStringLiteral("AddAll"));
    QVERIFY(aliveAfterExit);
    QCOMPARE(w.added, QStringList{"11"});
    QVERIFY(!w.t.ctx.items.AutoListOn);
    QVERIFY(w.t.ctx.items.AutoListItems.isEmpty());
    // Either state is fine here: already destroyed, or still waiting for it but hidden.
    QVERIFY(!w.bar || !w.bar->isVisible());
    // The deletion may need the event loop, which this macro keeps running until the condition
    // holds or time runs out.
    QTRY_VERIFY(w.bar.isNull());
    QVERIFY(!w.t.ctx.items.AutoListOn);
}

// Keys count only with the keypad modifier. The main keyboard's + and * send the same key codes
// but must leave both the list and the adds unchanged.
void TestGroupItemAddBar::keypadKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QString>("labels");
    QTest::newRow("pad *") << int(Qt::Key_Asterisk) << true << QStringList{"55"} << QStringList()
                           << "Not Listed";
    QTest::newRow("pad +") << int(Qt::Key_Plus) << true << QStringList() << QStringList{"55"}
                           << "Item Listed";
    QTest::newRow("main keyboard +") << int(Qt::Key_Plus) << false << QStringList() << QStringList()
                                     << "Not Listed";
    QTest::newRow("main keyboard *") << int(Qt::Key_Asterisk) << false << QStringList() << QStringList()
                                     << "Not Listed";
}

void TestGroupItemAddBar::keypadKeys() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(QStringList, added);
    QFETCH(QStringList, listAfter);
    QFETCH(QString, labels);
    BarWindow w;
    // The core acts on HoverItem, while the call below sets what the labels show. Both are needed
    // to match a real hover.
    w.t.ctx.items.HoverItem = QStringLiteral("55");
    w.bar->core().UpdateLabNum(QStringLiteral("55"));
    QTest::keyClick(w.bar.data(), Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(w.added, added);
    QCOMPARE(w.t.ctx.items.AutoListItems, listAfter);
    QCOMPARE(w.labels(), labels);
    // Just the row that listed 55 with the keypad goes on to take it off again; the others have
    // nothing to remove.
    if (key != Qt::Key_Plus || !keypad) return;
    // And off again with the pad's "-".
    QTest::keyClick(w.bar.data(), Qt::Key_Minus, Qt::KeypadModifier);
    QVERIFY(w.t.ctx.items.AutoListItems.isEmpty());
    QCOMPARE(w.labels(), QStringLiteral("Not Listed"));
}

// Two clicks lead back to the start, and after each the shared flag, the colour and the text are
// compared, as any of them could fall out of step.
void TestGroupItemAddBar::theSquareSwitchesTheAutoList() {
    BarWindow w;
    QTest::mouseClick(w.bar->labEnable(), Qt::LeftButton);
    QVERIFY(!w.t.ctx.items.AutoListOn);
    QCOMPARE(squareColour(*w.bar), QColor(255, 0, 0));
    QCOMPARE(w.bar->labNum()->text(), QStringLiteral("Auto List Off"));
    QTest::mouseClick(w.bar->labEnable(), Qt::LeftButton);
    QVERIFY(w.t.ctx.items.AutoListOn);
    QCOMPARE(squareColour(*w.bar), QColor(0, 255, 0));
    QCOMPARE(w.bar->labNum()->text(), QStringLiteral("Auto List On"));
}

// The bar stays put while the outline follows the mouse, so positions relative to the handle keep
// their meaning throughout the drag. The expected place is not clamped, so the screen has to be
// large enough to hold it.
void TestGroupItemAddBar::dragByTheHandleMovesAndSaves() {
    BarWindow w;
    QWidget* handle = w.bar->labMove();
    const QPoint start = w.bar->pos();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseMove(handle, QPoint(3 + 120, 3 + 40));
    QVERIFY(w.bar->outline()->isVisible());
    QCOMPARE(w.bar->outline()->geometry(), QRect(start + QPoint(120, 40), w.bar->size()));
    QCOMPARE(w.bar->pos(), start); // only the outline moves until the release
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(3 + 120, 3 + 40));
    QVERIFY(!w.bar->outline()->isVisible());
    QCOMPARE(w.bar->pos(), start + QPoint(120, 40));
    // Saved in twips: from a start at 66, 66 this is (66 + 120) * 15 = 2790 and (66 + 40) * 15 =
    // 1590.
    QCOMPARE(w.stored("GroupAddLeft"), QString::number((start.x() + 120) * 15));
    QCOMPARE(w.stored("GroupAddTop"), QString::number((start.y() + 40) * 15));
}

// The bar accepts both drags, whatever they carry. The choice is made after the drop, where the
// script text opens nothing.
void TestGroupItemAddBar::dropOpensOnlyWebAddresses() {
    BarWindow w;
    // As a drag delivers it: entering, then the drop on the bar that took the enter.
    auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(QPoint(50, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.bar.data(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(50, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.bar.data(), &event);
        QVERIFY(event.isAccepted());
    };
    // On the stack, as the events only borrow the data and it has to outlive both of them.
    QMimeData script;
    script.setText(QStringLiteral("javascript:alert(1)"));
    drop(&script);
    QVERIFY(w.t.browser.opened.isEmpty());
    QMimeData link;
    // Carries the address as a URL list, where the first drop used plain text, so both ways of
    // delivering an address are covered.
    link.setUrls({QUrl(QStringLiteral("http://127.0.0.1:9/search?q=lamp"))});
    drop(&link);
    QCOMPARE(w.t.browser.opened.size(), 1);
    QCOMPARE(w.t.browser.opened[0].first, QStringLiteral("http://127.0.0.1:9/search?q=lamp"));
    QCOMPARE(w.t.browser.sinks[0], w.t.ctx.items.DropBrowserSink.get());
}

// Real widgets need a full QApplication, which this form of main creates.
QTEST_MAIN(TestGroupItemAddBar)
#include "tst_groupitemaddbar.moc"
