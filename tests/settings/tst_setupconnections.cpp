// The settings dialog's Connections page on its real widgets: the type buttons, a dial box's
// check, the entry list, the test with its frame, and the default dial-up dialog.
#include "DialFixture.h"
#include "connection/ui/DefaultDialWindow.h"
#include "settings/ui/SetupDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <memory>

namespace {
// Opens the settings dialog, goes to its Connections page and works its widgets, then checks what
// they show, what is stored and which windows are up. Tests that need a certain connection type
// from the start write it before open(), which selects the page through the tab strip. The
// connection test runs inside the click on its button, so anything that has to happen while it
// runs is put on a pump timer beforehand. The main window is a fake that records its calls, but
// its hook opens the default dial-up dialog for real.
const QString kMissing = QStringLiteral("<missing>");

template <typename W> W* child(QWidget* parent, const QString& name) {
    W* w = parent->findChild<W*>(name);
    if (!w) qWarning("no child %s", qPrintable(name));
    return w;
}

// DialFixture is a base, so its context is complete before the dialog member is built on it;
// defaultDial is destroyed before the dialog, being declared after it.
struct PageFixture : DialFixture {
    SetupDialog dialog{t.ctx};
    // The real default dial-up dialog, opened through the main window as the program does.
    std::unique_ptr<DefaultDialWindow> defaultDial;
    PageFixture() {
        dial.phoneBook["Mobile"] = {"web", "pw", "", "*99#"};
        dial.phoneBook["Alpha"] = {"a", "", "", "1"};
        t.mainWindow.onDefaultDial = [this](std::function<void()> closed) {
            if (!defaultDial) defaultDial = std::make_unique<DefaultDialWindow>(t.ctx, std::move(closed));
            defaultDial->openDialog();
        };
    }
    void open() {
        dialog.openDialog();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Tab 1 shows page 2: tab positions and page numbers differ. The click goes to the middle
        // of that tab's rectangle, since the middle of the whole strip could be another tab.
        QTest::mouseClick(dialog.tabStrip(), Qt::LeftButton, {}, dialog.tabStrip()->tabRect(1).center());
        QVERIFY(page()->isVisible());
    }
    QWidget* page() const { return dialog.page(2); }
    // Searches from the dialog and not from the page, because the test frame is visible while the
    // page is hidden and so cannot be one of its children.
    template <typename W> W* get(const char* name) { return child<W>(&dialog, QLatin1String(name)); }
    QString key(const char* section, const char* k) {
        return ReadSetting(t.ctx, QString::fromLatin1(kAppName), QLatin1String(section), QLatin1String(k),
                           kMissing);
    }
};

// A radio button reacts only on its indicator and label, so a click in the middle of one much
// wider than its text can miss. Near the left edge the click reaches the indicator.
void clickLeft(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}
} // namespace

class TestSetupConnections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeButtonsSetThePage_data();
    void typeButtonsSetThePage();
    void dialBoxCheckKeepsTheFocus();
    void entryListStoresTheChoice();
    void testRunsInItsFrame();
    void defaultButtonOpensTheDefaultDialog();
    void recordHidesBothWindowsUntilTheRecordingEnds();
};

void TestSetupConnections::typeButtonsSetThePage_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("play");
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("retryBox");
    QTest::newRow("dial-up entry") << 1 << "Test"
                                   << "Default" << true << true;
    QTest::newRow("DSL or cable") << 2 << "Test"
                                  << "Default" << false << false;
    QTest::newRow("macro") << 3 << "Playback"
                           << "Record" << false << false;
}

void TestSetupConnections::typeButtonsSetThePage() {
    QFETCH(int, type);
    PageFixture f;
    f.open();
    auto* info = f.get<QLabel>("RecInfoLab");
    QVERIFY(info->text().startsWith("Using Internet Explorer Default Settings\n"));
    QVERIFY(!f.get<QComboBox>("DUNConn")->isVisible());
    clickLeft(f.get<QRadioButton>(qPrintable(QStringLiteral("ADType%1").arg(type))));
    QCOMPARE(f.key("Options", "AutoDialType"), QString::number(type));
    QTEST(f.get<QPushButton>("Play")->text(), "play");
    QTEST(f.get<QPushButton>("RecordCmd")->text(), "record");
    QCOMPARE(f.get<QPushButton>("Play")->isEnabled(), type != 2);
    QCOMPARE(f.get<QPushButton>("RecordCmd")->isEnabled(), type != 2);
    QTEST(f.get<QComboBox>("DUNConn")->isVisible(), "list");
    QTEST(f.get<QLineEdit>("RetryTimeBox")->isEnabled(), "retryBox");
    // The two time boxes follow different rules: connect time is open for types 1 and 3, retry
    // time for type 1 alone.
    QCOMPARE(f.get<QLineEdit>("ConnectTimeBox")->isEnabled(), type != 2);
    QCOMPARE(bool(info->alignment() & Qt::AlignLeft), type == 3);
    QCOMPARE(f.ctx().main.MnuSubConnectEnabled, type != 2);
}

void TestSetupConnections::dialBoxCheckKeepsTheFocus() {
    PageFixture f;
    f.open();
    auto* box = f.get<QLineEdit>("ConnectTimeBox");
    QCOMPARE(box->text(), QStringLiteral("5"));
    box->setFocus();
    box->selectAll();
    // 4 is below the range of 5 to 60, so leaving the box by Tab raises the message, empties the
    // box and keeps the focus there; 12 then passes and goes to both the store and ConnectMinutes.
    QTest::keyClicks(box, "4");
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             QStringLiteral("Error: Auto Dial Time Range is 5-60 Minutes"));
    QVERIFY(box->text().isEmpty());
    QVERIFY(box->hasFocus());
    QTest::keyClicks(box, "12");
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.key("Options", "ConnectTime"), QStringLiteral("12"));
    QCOMPARE(int(f.c().ConnectMinutes), 12);
    QVERIFY(f.get<QLineEdit>("HangupTimeBox")->hasFocus());
}

void TestSetupConnections::entryListStoresTheChoice() {
    PageFixture f;
    f.option("AutoDialType", "1");
    f.open();
    auto* list = f.get<QComboBox>("DUNConn");
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 2);
    // Alpha was added to the phone book after Mobile but comes first in the list, so Up moves from
    // Mobile at 1 to Alpha at 0.
    QCOMPARE(list->itemText(0), QStringLiteral("?? - Alpha"));
    // The stored entry is chosen again by its name.
    QCOMPARE(list->currentText(), QStringLiteral("Mobile"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(f.key("DUN", "ConName"), QStringLiteral("Alpha"));
    QCOMPARE(f.key("DUN", "Conidx"), QStringLiteral("0"));
    QCOMPARE(f.key("DUN", "Username"), QStringLiteral("a"));
    QCOMPARE(f.key("DUN", "Phone"), QStringLiteral("1"));
}

void TestSetupConnections::testRunsInItsFrame() {
    PageFixture f;
    f.option("AutoDialType", "1");
    f.dun("Username", "web");
    f.dun("Password", f.t.protector.protect("pw"));
    f.dun("Phone", "*99#");
    f.dial.dialScript.push_back({0, 1000});
    f.open();
    auto* frame = f.get<QGroupBox>("TestFrame");
    auto* results = f.get<QPlainTextEdit>("txtTestResults");
    QVERIFY(!frame->isVisible());
    // Done while the test waits: the dialog stays open, on the page, and the test ends.
    auto done = std::make_unique<PumpTimer>(f.t.pump, 3000, [&] {
        QVERIFY(frame->isVisible());
        QVERIFY(!f.page()->isVisible());
        QVERIFY(results->toPlainText().startsWith("Testing Connection: Mobile\n\nUsername: web\n"));
        QTest::mouseClick(f.dialog.doneButton(), Qt::LeftButton);
    });
    done->setSingleShot(true);
    done->setEnabled(true);
    // The click returns only when the test has ended, so the timer armed above is what presses
    // Done in the middle of the run, and the checks below see the state after the cancel.
    QTest::mouseClick(f.get<QPushButton>("Play"), Qt::LeftButton);
    QVERIFY(f.dialog.isVisible());
    QVERIFY(!frame->isVisible());
    QVERIFY(f.page()->isVisible());
    QVERIFY(results->toPlainText().endsWith("Test Cancelled..............\n"));
    QVERIFY(f.dial.calls.contains("hangup"));
    // Cancelled before any dial, so the scripted dial is still unused for the second run.
    QCOMPARE(f.dial.dialCount(), 0);

    // Run through: the transcript stays in the frame until "Exit Test Mode".
    done.reset();
    QTest::mouseClick(f.get<QPushButton>("Play"), Qt::LeftButton);
    QVERIFY(frame->isVisible());
    QVERIFY(results->toPlainText().contains("Connection Established!\n"));
    QVERIFY(results->toPlainText().endsWith("End Test.........\n"));
    QVERIFY(!results->toPlainText().contains("pw"));
    // characterCount includes the closing paragraph mark, so the last cursor position is one less:
    // an empty document counts 1 and its cursor is at 0.
    QCOMPARE(results->textCursor().position(), results->document()->characterCount() - 1);
    QTest::mouseClick(f.get<QPushButton>("cmdExitTest"), Qt::LeftButton);
    QVERIFY(!frame->isVisible());
    QVERIFY(f.page()->isVisible());
    QTest::mouseClick(f.dialog.doneButton(), Qt::LeftButton);
    QVERIFY(!f.dialog.isVisible());
}

void TestSetupConnections::defaultButtonOpensTheDefaultDialog() {
    PageFixture f;
    f.option("AutoDialType", "1");
    f.open();
    QTest::mouseClick(f.get<QPushButton>("RecordCmd"), Qt::LeftButton);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.t.mainWindow.dialogs.count(QStringLiteral("DefaultDial")), 1);
    DefaultDialWindow* d = f.defaultDial.get();
    QVERIFY(d && d->isVisible());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QVERIFY(f.dialog.isVisible());
    QVERIFY(f.dialog.isLoaded());
}

void TestSetupConnections::recordHidesBothWindowsUntilTheRecordingEnds() {
    PageFixture f;
    f.option("AutoDialType", "3");
    f.t.mainWindow.visible = true;
    f.open();
    // open() may have made calls of its own; clearing them leaves only those of the recording to
    // compare.
    f.t.mainWindow.calls.clear();
    // Without a recorder the recording cannot start and shows both windows again at once.
    QTest::mouseClick(f.get<QPushButton>("RecordCmd"), Qt::LeftButton);
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(f.t.mainWindow.calls, (QStringList{"hide", "showNormal"}));
    QVERIFY(f.dialog.isVisible());
    QVERIFY(f.dialog.isLoaded());
}

QTEST_MAIN(TestSetupConnections)
#include "tst_setupconnections.moc"
