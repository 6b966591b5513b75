// The Connections page's core: the type table, the four dial boxes, the entry choice with its
// stored values, and the two buttons.
#include "DialFixture.h"
#include "FakeKeyVault.h"
#include "connection/ConnectionTab.h"
#include "connection/RAS.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Returned by get() for a key that is not stored, so that a deleted or unwritten key can be told
// from one stored as an empty string.
const QString kMissing = QStringLiteral("<missing>");

// Adds the page's state to the dial fixture and records the window hooks as text in one list, so a
// test can check their order as well as the fact that they ran.
struct TabFixture : DialFixture {
    ConnectionPage page;
    QStringList hooks;
    // Both hooks capture this fixture's address, so a TabFixture must stay where it was built and
    // must not be copied.
    TabFixture() {
        page.SetSetupVisible = [this](bool v) {
            hooks << (v ? QStringLiteral("show setup") : QStringLiteral("hide setup"));
        };
        page.ShowDefaultDial = [this] { hooks << QStringLiteral("default dial"); };
    }
    QString get(const char* section, const char* key) {
        return ReadSetting(t.ctx, QString::fromLatin1(kAppName), QLatin1String(section), QLatin1String(key),
                           kMissing);
    }
    QStringList messages() const {
        QStringList out;
        for (const Dialogs::Message& m : t.dialogs.messages)
            out << m.text;
        return out;
    }
    // Gives the stored password in plain text, but keeps the odd cases apart: empty and absent
    // values come back as they are, and a text the protector cannot open yields a marker. A
    // password written unprotected thus fails the comparison.
    QString password() {
        const QString stored = get("DUN", "Password");
        if (stored.isEmpty() || stored == kMissing) return stored;
        const auto plain = t.protector.unprotect(stored);
        return plain ? QString::fromUtf8(*plain) : QStringLiteral("<not protected>");
    }
};
} // namespace

// Every test builds a new fixture and calls ConnectionTab directly, playing the part of the
// dialog: it sets fields of the page, raises the event and reads the fields back.
class TestConnectionTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeTable_data();
    void typeTable();
    void loadFillsTheBoxesAndTheType();
    void boxes_data();
    void boxes();
    void entryChoice_data();
    void entryChoice();
    void passwordThatCannotBeProtectedIsNotStored();
    void storedPasswordForms();
    void passwordUnderALockedKeyringIsNoPassword();
    void recordAndDefaultButtons();
};

// Each row names the type chosen before the one under test. That matters because type 2 leaves the
// button captions alone, so what they show depends on where the user came from.
void TestConnectionTab::typeTable_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("play");
    QTest::addColumn<QString>("playCaption");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("recordCaption");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("menus");
    const QString rec1 =
        QStringLiteral("To record a macro click the \"Record\" button to start the macro recording. "
                       "When finished, press the \"Escape\" key to end the macro recording.");
    const QString rec4 =
        QStringLiteral("Using Internet Explorer Default Settings\r\n"
                       "Select 'Tools-Internet Options-Connections' in IE for current settings");
    QTest::newRow("0 default connection")
        << 1 << 0 << true << false << true << "Test" << false << "Default" << rec4 << true << false << true;
    QTest::newRow("1 dial-up entry") << 0 << 1 << true << true << true << "Test" << true << "Default"
                                     << "Available Dial-Up Connections" << true << true << true;
    // Type 2 disables both buttons but keeps the captions of the previous type: "Playback" and
    // "Record" after type 3, "Test" and "Default" after type 1 in the next row.
    QTest::newRow("2 after 3 keeps captions")
        << 3 << 2 << false << false << false << "Playback" << false << "Record"
        << "Dial-Up Services are Not Used" << true << false << false;
    QTest::newRow("2 after 1 keeps captions")
        << 1 << 2 << false << false << false << "Test" << false << "Default"
        << "Dial-Up Services are Not Used" << true << false << false;
    QTest::newRow("3 macro dialer") << 0 << 3 << true << false << true << "Playback" << true << "Record"
                                    << rec1 << false << false << true;
}

// Loads the page, clicks the two types in turn and compares every control the type governs. The
// choice must also reach the settings store, the live DialType and the page's own copy.
void TestConnectionTab::typeTable() {
    QFETCH(int, from);
    QFETCH(int, type);
    TabFixture f;
    ConnectionTab::Load(f.ctx(), f.page);
    ConnectionTab::ADType_Click(f.ctx(), f.page, from);
    ConnectionTab::ADType_Click(f.ctx(), f.page, type);
    const ConnectionPage& p = f.page;
    QFETCH(bool, upper);
    QFETCH(bool, lower);
    // The eight Tab2 controls fall into two groups. The first four follow the connect and hang-up
    // time boxes, the last four the retry boxes, which are enabled for type 1 alone.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(p.Tab2Enabled[i], upper);
    for (int i = 4; i < 8; ++i)
        QCOMPARE(p.Tab2Enabled[i], lower);
    QCOMPARE(p.ConnectTimeBoxEnabled, upper);
    QCOMPARE(p.HangupTimeBoxEnabled, upper);
    QCOMPARE(p.RetryTimeBoxEnabled, lower);
    QCOMPARE(p.MaxAttemptsBoxEnabled, lower);
    QTEST(p.PlayEnabled, "play");
    QTEST(p.PlayCaption, "playCaption");
    QTEST(p.RecordCmdEnabled, "record");
    QTEST(p.RecordCmdCaption, "recordCaption");
    QTEST(p.RecInfoLab, "info");
    QTEST(p.RecInfoLabCentred, "centred");
    QTEST(p.DUNConnVisible, "list");
    // Both menu entries share one column because they are switched together; only type 2, which
    // uses no dial-up, turns them off.
    QTEST(f.ctx().main.MnuSubConnectEnabled, "menus");
    QTEST(f.ctx().main.MnuSubHangupEnabled, "menus");
    QCOMPARE(f.get("Options", "AutoDialType"), QString::number(type));
    QCOMPARE(int(f.c().DialType), type);
    QCOMPARE(p.ADType, type);
}

// Loading must show the defaults without storing them, while a stored type goes through the same
// handler as a click. The two blocks use separate fixtures so that the first one's empty store
// cannot be affected.
void TestConnectionTab::loadFillsTheBoxesAndTheType() {
    // Nothing stored: the defaults, type 0 chosen without a Click, so nothing is written.
    {
        TabFixture f;
        ConnectionTab::Load(f.ctx(), f.page);
        QCOMPARE((QStringList{f.page.ConnectTimeBox, f.page.HangupTimeBox, f.page.RetryTimeBox,
                              f.page.MaxAttemptsBox}),
                 (QStringList{"5", "2", "30", "3"}));
        QCOMPARE(f.get("Options", "AutoDialType"), kMissing);
        QCOMPARE(f.page.RecInfoLab, f.page.recstr4);
        QVERIFY(f.page.recstr1.startsWith("To record a macro"));
    }
    // A stored type raises its Click: the key is written back and the menus follow.
    {
        TabFixture f;
        f.option("AutoDialType", "2");
        f.option("ConnectTime", "07");
        f.option("RetryDialTime", "1.5");
        ConnectionTab::Load(f.ctx(), f.page);
        QCOMPARE(f.page.ADType, 2);
        // Loading shows the stored text as it stands: "07" keeps its zero and "1.5" its fraction.
        // Tidying up is left to the moment a box loses the focus.
        QCOMPARE(f.page.ConnectTimeBox, QStringLiteral("07"));
        QCOMPARE(f.page.RetryTimeBox, QStringLiteral("1.5"));
        QVERIFY(!f.page.PlayEnabled && !f.page.DUNConnVisible);
        QVERIFY(!f.ctx().main.MnuSubConnectEnabled && !f.ctx().main.MnuSubHangupEnabled);
        QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("2"));
        QCOMPARE(int(f.c().DialType), 2);
    }
}

// Rows sit on both sides of the range limits, for example 4 and 5, or 60 and 61. A rejected entry
// must leave the key unwritten, so the last column then holds the default.
void TestConnectionTab::boxes_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("copy");
    using B = ConnectionTab::Box;
    const QString notValid = QStringLiteral("Not Valid Time Entry");
    const QString dialRange = QStringLiteral("Error: Auto Dial Time Range is 5-60 Minutes");
    QTest::newRow("dial 4") << int(B::ConnectTime) << "4" << dialRange << kMissing << 5;
    QTest::newRow("dial 5") << int(B::ConnectTime) << "5"
                            << ""
                            << "5" << 5;
    QTest::newRow("dial 60") << int(B::ConnectTime) << "60"
                             << ""
                             << "60" << 60;
    QTest::newRow("dial 61") << int(B::ConnectTime) << "61" << dialRange << kMissing << 5;
    // A leading zero is accepted but not stored: "05" is checked as 5 and written as "5".
    QTest::newRow("dial 05") << int(B::ConnectTime) << "05"
                             << ""
                             << "5" << 5;
    QTest::newRow("hangup empty") << int(B::HangupTime) << "" << notValid << kMissing << 2;
    QTest::newRow("hangup a") << int(B::HangupTime) << "a" << notValid << kMissing << 2;
    QTest::newRow("hangup 61") << int(B::HangupTime) << "61"
                               << "Error: Hangup Time Range is 1-60 Minutes" << kMissing << 2;
    QTest::newRow("hangup 60") << int(B::HangupTime) << "60"
                               << ""
                               << "60" << 60;
    // The store keeps the fraction while the live copy is a whole number. Halves round to the even
    // neighbour, so 1.5 becomes 2 and, in the next row, 2.5 becomes 2 as well and not 3.
    QTest::newRow("wait 1.5") << int(B::RetryTime) << "1.5"
                              << ""
                              << "1.5" << 2;
    QTest::newRow("wait 2.5") << int(B::RetryTime) << "2.5"
                              << ""
                              << "2.5" << 2;
    QTest::newRow("wait 0") << int(B::RetryTime) << "0"
                            << "Error: Wait Time Range is 1-99 Seconds" << kMissing << 30;
    QTest::newRow("try 99") << int(B::MaxAttempts) << "99"
                            << ""
                            << "99" << 99;
    QTest::newRow("try 0") << int(B::MaxAttempts) << "0"
                           << "Error: Re-Dial Attempts Range is 1-99" << kMissing << 3;
}

// Types a text into one box, lets it lose the focus and checks the return value, the message, the
// stored key and the live copy. All four have to agree on whether the entry was accepted.
void TestConnectionTab::boxes() {
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(int, copy);
    TabFixture f;
    ConnectionTab::Load(f.ctx(), f.page);
    // The three arrays are indexed by the value of ConnectionTab::Box, so they must keep its
    // order, with MaxAttempts before RetryTime. Swapping two entries in one array alone would
    // check one box against another's key.
    QString* texts[4] = {&f.page.ConnectTimeBox, &f.page.HangupTimeBox, &f.page.MaxAttemptsBox,
                         &f.page.RetryTimeBox};
    const char* keys[4] = {"ConnectTime", "HangupTime", "MaxAttempts", "RetryDialTime"};
    qint16* copies[4] = {&f.c().ConnectMinutes, &f.c().HangupMinutes, &f.c().MaxDialAttempts,
                         &f.c().RetryDialSeconds};
    *texts[box] = text;
    const bool ok = ConnectionTab::BoxLostFocus(f.ctx(), f.page, ConnectionTab::Box(box));
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(f.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QVERIFY(f.t.dialogs.messages.first().systemModal);
        // A rejected box is emptied, so the wrong text does not stay on the page.
        QVERIFY(texts[box]->isEmpty());
    }
    QCOMPARE(f.get("Options", keys[box]), stored);
    QCOMPARE(int(*copies[box]), copy);
}

// A row gives the phone book and the stored choice, then the list lines, the selected index and
// the five stored values expected after loading. "kept", "old" and "*99#" in the last column mean
// that loading wrote nothing over the earlier values.
void TestConnectionTab::entryChoice_data() {
    QTest::addColumn<QStringList>("book"); // entries: name|user|password|area|number
    QTest::addColumn<QString>("conName");  // stored before the dialog opens
    QTest::addColumn<QString>("conidx");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("stored"); // ConName, Conidx, Username, password, Phone
    QTest::newRow("marked entry") << QStringList{"Bare|web||030|123"} << ""
                                  << "0" << QStringList{"?? - Bare"} << 0
                                  << QStringList{"Bare", "0", "web", "", "1030123"};
    QTest::newRow("area code") << QStringList{"Mobile|web|pw|030|12345"} << "Mobile"
                               << "0" << QStringList{"Mobile"} << 0
                               << QStringList{"Mobile", "0", "web", "pw", "103012345"};
    // Without an area code the number is stored as it is. A leading "1" would spoil a code such as
    // "*99#".
    QTest::newRow("no area code") << QStringList{"Mobile|web|pw||*99#"} << "Mobile"
                                  << "0" << QStringList{"Mobile"} << 0
                                  << QStringList{"Mobile", "0", "web", "pw", "*99#"};
    // An area code alone makes no number: Phone is stored empty, not as "1030", and the entry is
    // marked in the list.
    QTest::newRow("area code, no number")
        << QStringList{"Odd|web|pw|030|"} << "Odd"
        << "0" << QStringList{"?? - Odd"} << 0 << QStringList{"Odd", "0", "web", "pw", ""};
    // The placeholder of an empty phone book keeps the chosen entry and its password.
    QTest::newRow("placeholder") << QStringList{} << "Mobile"
                                 << "0" << QStringList{"No Connections Available"} << 0
                                 << QStringList{"Mobile", "0", "kept", "old", "*99#"};
    // Neither the name nor the index finds an entry, so nothing is selected (-1) and the stored
    // values survive, including the index 5.
    QTest::newRow("conidx past the end")
        << QStringList{"Alpha|a|b||1"} << "Gone"
        << "5" << QStringList{"Alpha"} << -1 << QStringList{"Gone", "5", "kept", "old", "*99#"};
    // A profile added in front: the name, not the index, picks the entry.
    QTest::newRow("reordered list") << QStringList{"Alpha|a|b||1", "Mobile|web|pw||*99#"} << "Mobile"
                                    << "0" << QStringList{"Alpha", "Mobile"} << 1
                                    << QStringList{"Mobile", "1", "web", "pw", "*99#"};
}

// Fills the phone book, stores an earlier choice and lets Load pick the entry. Picking one copies
// its user, password and number to the store, which is why the values are seeded before the call.
void TestConnectionTab::entryChoice() {
    QFETCH(QStringList, book);
    QFETCH(QString, conName);
    QFETCH(QString, conidx);
    TabFixture f;
    for (const QString& e : book) {
        // split keeps empty parts, so an entry such as "Odd|web|pw|030|" still gives five fields
        // and v[4] is an empty string.
        const QStringList v = e.split(u'|');
        f.dial.phoneBook[v[0]] = {v[1], v[2], v[3], v[4]};
    }
    f.dun("ConName", conName);
    f.dun("Conidx", conidx);
    f.dun("Username", "kept");
    f.dun("Password", f.t.protector.protect("old"));
    f.dun("Phone", "*99#");
    ConnectionTab::Load(f.ctx(), f.page);
    QTEST(f.page.DUNConn, "lines");
    QTEST(f.page.DUNConnIndex, "selected");
    const QStringList got{f.get("DUN", "ConName"), f.get("DUN", "Conidx"), f.get("DUN", "Username"),
                          f.password(), f.get("DUN", "Phone")};
    QTEST(got, "stored");
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// When protection fails, the entry is still chosen but its password must not be written in plain
// text. The older value is removed too, since it would otherwise be used with the newly chosen
// entry.
void TestConnectionTab::passwordThatCannotBeProtectedIsNotStored() {
    TabFixture f;
    f.dial.phoneBook["Mobile"] = {"web", "secret", "", "*99#"};
    f.dun("Password", "left over");
    // The key file cannot be made below a plain file.
    QFile blocker(f.t.dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A directory cannot be created under a regular file, so this path fails for any user, which a
    // mere lack of permissions would not do for root.
    Protector broken(blocker.fileName() + "/keys");
    f.ctx().ports.protector = &broken;
    ConnectionTab::Load(f.ctx(), f.page);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));
    QCOMPARE(f.get("DUN", "Password"), kMissing);
    QCOMPARE(f.messages(), QStringList{"Password Could Not Be Stored...."});
    const std::optional<SettingsList> dun = f.t.settings.list(kAppName, "DUN");
    QVERIFY(dun);
    // Looks through the whole section and not just the Password key, so the plain text cannot have
    // ended up under another name either.
    for (const auto& row : *dun)
        QVERIFY(!row.second.contains("secret"));
}

// An empty password stays empty and still counts as a success, so the result is a present but
// empty string. The umlaut checks that text outside ASCII survives the way there and back.
void TestConnectionTab::storedPasswordForms() {
    TabFixture f;
    QCOMPARE(ConnectionTab::ProtectDunPassword(f.ctx(), QString()), std::optional<QString>(QString()));
    const std::optional<QString> stored = ConnectionTab::ProtectDunPassword(f.ctx(), "pässwort");
    QVERIFY(stored && !stored->isEmpty());
    // The protected text equals its own upper-case form. "ABCD12" below meets that condition too,
    // yet it must be read as plain text, so letter case alone cannot decide which form a value
    // has.
    QCOMPARE(*stored, stored->toUpper());
    QVERIFY(!stored->contains("pässwort"));
    // Read back: protected, empty, and an older plain text as it stands.
    f.dun("Password", *stored);
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QStringLiteral("pässwort"));
    f.dun("Password", "");
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QString());
    f.dun("Password", "ABCD12");
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QStringLiteral("ABCD12"));
}

// A password protected while the keyring answers must read as empty while it does not, and must be
// readable again once it does. The directory and the vault are declared before the protectors that
// use them and so outlive them.
void TestConnectionTab::passwordUnderALockedKeyringIsNoPassword() {
    TabFixture f;
    QTemporaryDir keys;
    FakeKeyVault vault;
    Protector keyring(keys.path(), &vault);
    f.ctx().ports.protector = &keyring;
    const std::optional<QString> stored = ConnectionTab::ProtectDunPassword(f.ctx(), "secret");
    QVERIFY(stored && !stored->isEmpty());
    f.dun("Password", *stored);
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QStringLiteral("secret"));
    vault.answers = false;
    // A second protector over the same directory starts without anything the first has already
    // obtained, so it has to ask the vault, which now gives no answer.
    Protector locked(keys.path(), &vault);
    f.ctx().ports.protector = &locked;
    // Neither the protected text in place of the password nor a reason to give up plain ones.
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QString());
    f.dun("Password", "plain");
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QStringLiteral("plain"));
    vault.answers = true;
    // The same protector object now succeeds, so an earlier refusal by the vault must not be
    // remembered as final.
    f.dun("Password", *stored);
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), "Password"), QStringLiteral("secret"));
}

// One button has two jobs, chosen by the current type: type 3 starts the macro recorder, type 1
// opens the default dial entry. Both hide the setup window first.
void TestConnectionTab::recordAndDefaultButtons() {
    TabFixture f;
    // The main window must count as visible beforehand, since the test expects it to be hidden for
    // the recording and shown again afterwards.
    f.t.mainWindow.visible = true;
    ConnectionTab::Load(f.ctx(), f.page);
    ConnectionTab::ADType_Click(f.ctx(), f.page, 3);
    ConnectionTab::RecordCmd_Click(f.ctx(), f.page);
    // The recorder shows both windows again when it ends (here at once: it cannot start).
    QCOMPARE(f.hooks, (QStringList{"hide setup", "show setup"}));
    // Calls made before the first "hide" are cut off, so the comparison covers only what the
    // recording does to the window.
    QCOMPARE(f.t.mainWindow.calls.mid(f.t.mainWindow.calls.indexOf("hide")),
             (QStringList{"hide", "showNormal"}));

    f.hooks.clear();
    ConnectionTab::ADType_Click(f.ctx(), f.page, 1);
    ConnectionTab::RecordCmd_Click(f.ctx(), f.page);
    // For type 1 the setup window is hidden but not shown again by this click, so the list ends
    // with the default dial hook.
    QCOMPARE(f.hooks, (QStringList{"hide setup", "default dial"}));
}

// Runs the tests under a QCoreApplication, so no display is needed; the page is plain data and the
// hooks stand in for windows. The moc include below is needed because the Q_OBJECT class is
// declared in a source file.
QTEST_GUILESS_MAIN(TestConnectionTab)
#include "tst_connectiontab.moc"
