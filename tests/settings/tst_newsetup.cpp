// The first-run wizard's logic without a window: paging, the user checks, the connection
// choice and its entry list, and everything Finish stores.
#include "FakeDialUp.h"
#include "Settings.h"
#include "TestContext.h"
#include "items/Categories.h"
#include "platform/Protector.h"
#include "settings/CountrySites.h"
#include "settings/NewSetupForm.h"
#include "site/StoredPasswords.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Answer = Dialogs::Answer;

namespace {
// Plays the part of the wizard's window: each test loads a NewSetupState, fills in its fields,
// calls the click handlers and then checks the state, the stored settings, the recorded messages
// and the main window's values. Form_Load has to come before the other handlers. The dial-up
// choice stores its entry at once, while the user, the options, the categories and the site are
// stored by Finish. A completed Finish moves to step 4, where the same handler only closes the
// wizard.
const QString kMissing = QStringLiteral("<missing>");

// Member order matters: dial is built from t.pump, so t must be declared before it. The port is
// set in the constructor body, when both exist.
struct Fixture {
    // The locale decides which country site the wizard picks. The default, US English, leads to
    // row 0; tests of other sites pass their own.
    explicit Fixture(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : t(QTimeZone::utc(), locale) {
        t.ctx.ports.dialUp = &dial;
    }
    TestContext t;
    FakeDialUp dial{t.pump};
    NewSetupState st;
    Context& ctx() { return t.ctx; }

    void load() { NewSetup::Form_Load(t.ctx, st); }
    // Only fills the boxes, as typing would. Nothing is checked until a Next from page 1, a Finish
    // or a CheckPass.
    void user(const QString& id, const QString& pass, const QString& confirm) {
        st.UsersIDbox = id;
        st.UsersPassBox = pass;
        st.UsersConfirmBox = confirm;
    }
    // An absent key comes back as the marker text, so a comparison with an empty string proves
    // that an empty value was really stored.
    QString get(const char* section, const QString& key) {
        return ReadSetting(t.ctx, kAppName, QLatin1String(section), key, kMissing);
    }
    void set(const char* section, const QString& key, const QString& value) {
        WriteSetting(t.ctx, kAppName, QLatin1String(section), key, value);
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& m : t.dialogs.messages)
            out << m.text;
        return out;
    }
    // Gives an empty list when the section does not exist, so a test can compare the keys without
    // checking for the section first.
    QStringList dunKeys() {
        QStringList keys;
        if (const auto rows = ListSection(t.ctx, kAppName, QStringLiteral("DUN")))
            for (const auto& r : *rows)
                keys << r.first;
        return keys;
    }
    // Unprotects with the fixture's own protector, not the one in ctx.ports, so it suits tests
    // that leave that port alone. The marker text makes a password stored in plain form fail the
    // comparison.
    QString dunPassword() {
        const auto plain = t.protector.unprotect(get("DUN", QStringLiteral("Password")));
        return plain ? QString::fromUtf8(*plain) : QStringLiteral("<not protected>");
    }
};

// A protector whose key can never be made: its folder would lie below a plain file.
struct BrokenProtector {
    explicit BrokenProtector(const QTemporaryDir& dir) {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        // Opening for writing is enough to create the file; it has to exist, or the folder below
        // it could be made after all.
        if (blocker.open(QIODevice::WriteOnly)) blocker.close();
        protector = std::make_unique<Protector>(blocker.fileName() + QStringLiteral("/keys"));
    }
    // Owns the protector while ctx.ports.protector gets only the bare pointer, so this object has
    // to live through every handler call that may protect something.
    std::unique_ptr<Protector> protector;
};
} // namespace

class TestNewSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadFillsThePages();
    void paging_data();
    void paging();
    void finishWithIncompleteUser_data();
    void finishWithIncompleteUser();
    void finishStoresTheUser_data();
    void finishStoresTheUser();
    void finishWithoutAProtectedPasswordStoresNoUser();
    void connectionChoice_data();
    void connectionChoice();
    void siteFromTheLocale_data();
    void siteFromTheLocale();
    void entryList_data();
    void entryList();
    void emptyPhoneBookStoresNothing();
    void unprotectableDialPasswordIsNeverStored();
    void leaving_data();
    void leaving();
};

void TestNewSetup::loadFillsThePages() {
    Fixture f(QLocale(QLocale::German, QLocale::Germany));
    // Set before loading, because Form_Load takes the zone label from it.
    f.ctx().items.TimeZoneName = QStringLiteral("Central European Standard Time");
    f.load();
    QVERIFY(f.st.Setup[0].startsWith("Welcome to Tessaly Quillons New Installation Setup! Setting up Tessaly "
                                     "Quillon is as easy as 1-2-3."));
    QVERIFY(f.st.Setup[0].endsWith("Please refer to the help manual for information about these options."));
    QVERIFY(
        f.st.Setup[3].contains("to reflect your current time zone. Your locale and time zone settings are "
                               "displayed below."));
    QVERIFY(f.st.Setup[4].contains("please refer to the help manual.\r\n\r\nIf you have selected"));
    QVERIFY(f.st.Setup[4].endsWith("the basic operation of Tessaly Quillon.\r\n\r\nThank you, Harlowen"));
    // The label already follows the locale's region, although no site has been stored yet.
    QCOMPARE(f.st.labCountry, QStringLiteral("eBay Germany"));
    QCOMPARE(f.st.TZoneLab, QStringLiteral("Central European Standard Time"));
    QCOMPARE(f.st.WizardStep, 0);
    // 0 is the wizard's own number for DSL or cable. Finish stores a different number for it;
    // connectionChoice_data shows the pairs.
    QCOMPARE(f.st.WizardConnType, 0);
    QVERIFY(!f.st.BackEnabled);
    QVERIFY(f.st.NextEnabled);
    QVERIFY(!f.st.GetStartVisible);
    QVERIFY(!f.st.DUNEnabled);
    QCOMPARE(f.st.FinishCaption, QStringLiteral("Finish"));
}

// Each row types a user, presses a row of buttons and gives the page and messages expected at the
// end. The user check sits on the step from page 1 to 2, so the failing rows press Next twice: the
// first reaches page 1 unchecked, the second is refused and stays there.
void TestNewSetup::paging_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("presses"); // N Next, B Back
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    QTest::newRow("into page 1") << ""
                                 << ""
                                 << ""
                                 << "N" << 1 << none;
    // The steps run 1, 2, 3, 3: the fourth Next changes nothing, since page 4 is reached through
    // Finish.
    QTest::newRow("to page 3, Next stops") << "amy"
                                           << "pw"
                                           << "pw"
                                           << "NNNN" << 3 << none;
    // The steps run 1, 2, 1, 0, 0: the last Back has no page to go to.
    QTest::newRow("back to 0, Back stops") << "amy"
                                           << "pw"
                                           << "pw"
                                           << "NNBBB" << 0 << none;
    QTest::newRow("back from 1 checks nothing") << ""
                                                << ""
                                                << ""
                                                << "NB" << 0 << none;
    QTest::newRow("no ID") << ""
                           << "pw"
                           << "pw"
                           << "NN" << 1 << QStringList{"No User ID Entered...."};
    QTest::newRow("no password") << "amy"
                                 << ""
                                 << "pw"
                                 << "NN" << 1 << QStringList{"No User Password Entered...."};
    QTest::newRow("no confirmation") << "amy"
                                     << "pw"
                                     << ""
                                     << "NN" << 1 << QStringList{"No User Confirmation Password Entered...."};
    // The two passwords differ only in the case of one letter, so the comparison has to be
    // case-sensitive.
    QTest::newRow("mismatch") << "amy"
                              << "pw"
                              << "Pw"
                              << "NN" << 1
                              << QStringList{"Confirmation Password Doesn't Match Users Password"};
}

void TestNewSetup::paging() {
    QFETCH(QString, id);
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, presses);
    QFETCH(int, step);
    QFETCH(QStringList, messages);
    Fixture f;
    f.load();
    // The boxes are filled before any paging, so the row that only enters page 1 with empty boxes
    // also proves that leaving page 0 checks nothing.
    f.user(id, pass, confirm);
    for (QChar c : presses)
        c == u'N' ? NewSetup::NextBtn_Click(f.ctx(), f.st) : NewSetup::BackBtn_Click(f.ctx(), f.st);
    QCOMPARE(f.st.WizardStep, step);
    QCOMPARE(f.st.BackEnabled, step > 0);
    QCOMPARE(f.st.NextEnabled, step < 3);
    QCOMPARE(f.texts(), messages);
    for (const auto& m : f.t.dialogs.messages) {
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY(m.systemModal);
        QVERIFY(m.title.isEmpty()); // the program's title
    }
    // Two rows have empty boxes yet no message, because their presses never reach the check; the
    // test on id covers them, as CheckPass must still refuse. It is called after the message
    // checks, so a box it shows cannot disturb them.
    QCOMPARE(NewSetup::CheckPass(f.ctx(), f.st), messages.isEmpty() && !id.isEmpty());
}

void TestNewSetup::finishWithIncompleteUser_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("No keeps the wizard") << Answer::No;
    QTest::newRow("Yes finishes without a user") << Answer::Yes;
}

// Finish with empty boxes asks a single question instead of showing the separate messages of
// paging. The queued answer decides between leaving everything untouched and finishing without a
// user.
void TestNewSetup::finishWithIncompleteUser() {
    QFETCH(Answer, answer);
    Fixture f;
    f.load();
    // Queued before the click, because the question is asked and answered within Finish_Click.
    f.t.dialogs.answers << answer;
    NewSetup::Finish_Click(f.ctx(), f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(
        m.text,
        QStringLiteral("Your User ID and Password has not been properly setup! Do you still wish to exit?"));
    QCOMPARE(m.title, QStringLiteral("Setup Error"));
    QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(m.defaultButton, Answer::No);
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    QVERIFY(m.systemModal);
    // Holds for both answers: choosing to finish anyway stores the defaults but no user.
    QVERIFY(!ListSection(f.ctx(), kAppName, "Users"));
    QVERIFY(f.ctx().settings.CurrentUser.isEmpty());
    // No has to leave no trace: same page, no options, and not even the saved-items folder.
    if (answer == Answer::No) {
        QCOMPARE(f.st.WizardStep, 0);
        QCOMPARE(f.st.FinishCaption, QStringLiteral("Finish"));
        QVERIFY(!ListSection(f.ctx(), kAppName, "Options"));
        QVERIFY(!QDir(f.ctx().paths.savedItemsDir()).exists());
        return;
    }
    // No connection option was clicked, so this is the stored number of the preset, DSL or cable.
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("2"));
    QCOMPARE(f.get("Categories", "Closed Items"), QStringLiteral("0"));
    QCOMPARE(f.get("Categories", "General"), QStringLiteral("1"));
    for (const char* key : {"Sound", "ClockSet", "AutoComment", "AutoAdd"})
        QCOMPARE(f.get("Options", QLatin1String(key)), QStringLiteral("1"));
    // Stored as the word False, unlike the options above, which are stored as 1.
    QCOMPARE(f.get("Options", "VerChk"), QStringLiteral("False"));
    QCOMPARE(f.get("Options", "LastUser"), kMissing);
    QVERIFY(f.ctx().main.AutoAddOn);
    QVERIFY(f.ctx().main.MnuTitleAutoAddChecked);
    // The status bar's sound picture shows the sound the wizard switched on.
    QCOMPARE(f.ctx().main.SoundIconImage, 15);
    QVERIFY(QDir(f.ctx().paths.savedItemsDir()).exists());
    QCOMPARE(f.get("Locale", "SiteIndex"), QStringLiteral("0"));
    QCOMPARE(f.get("Locale", "Currency"), QStringLiteral("US"));
    // Page 4 with its buttons.
    QCOMPARE(f.st.WizardStep, 4);
    QCOMPARE(f.st.FinishCaption, QStringLiteral("Exit"));
    QVERIFY(f.st.GetStartVisible);
    QVERIFY(!f.st.NextVisible && !f.st.BackVisible);
    QVERIFY(!f.st.Closed);
}

void TestNewSetup::finishStoresTheUser_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("login");
    QTest::newRow("new user, no login") << false << false;
    QTest::newRow("new user, login") << false << true;
    // Pairs an ID that had LogIn 1 with no login wanted, so the stored 1 has to turn into 0; a
    // value merely left alone would show.
    QTest::newRow("existing ID stored over") << true << false;
}

// Follows one complete user through Finish into the password store, the login flag, the last user,
// the caption and the category menu.
void TestNewSetup::finishStoresTheUser() {
    QFETCH(bool, existing);
    QFETCH(bool, login);
    Fixture f;
    if (existing) {
        QVERIFY(General::StoreUserPass(f.ctx(), "amy", "old"));
        f.set("LogIn", "amy", "1");
    }
    // A saved-items folder that exists stays.
    QVERIFY(QDir().mkpath(f.ctx().paths.savedItemsDir()));
    QFile keep(f.ctx().paths.savedItemsDir() + "/1.htm");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    f.load();
    f.user("amy", "new pw", "new pw");
    f.st.ReqPassword = login;
    NewSetup::Finish_Click(f.ctx(), f.st);
    // No question is asked, not even when the ID already exists and its password is replaced.
    QCOMPARE(f.texts(), QStringList());
    // Read back through the password store, which must give the typed text, while the raw settings
    // value checked below must not contain it.
    const General::UserPass stored = General::ReadStoredPass(f.ctx(), "amy");
    QCOMPARE(stored.state, General::StoredPass::Readable);
    QCOMPARE(stored.text, QStringLiteral("new pw"));
    QVERIFY(!f.get("Users", "amy").contains("new pw"));
    QCOMPARE(f.get("LogIn", "amy"), QString(login ? "1" : "0"));
    QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("amy"));
    QCOMPARE(f.ctx().settings.CurrentUser, QStringLiteral("amy"));
    QVERIFY(f.ctx().main.Caption.text().contains("  -  User: amy  -  Category: General"));
    const MenuArray& cats = f.ctx().main.MnuSubSelectAucCat;
    QCOMPARE(cats.count(), 2);
    QCOMPARE(cats.caption(0), QStringLiteral("Closed Items"));
    QCOMPARE(cats.caption(1), QStringLiteral("General"));
    // Finish stored General with 1 and Closed Items with 0, and the menu has General checked, in
    // line with the category in the caption.
    QVERIFY(cats.checked(1));
    QVERIFY(keep.exists());
    QCOMPARE(f.st.WizardStep, 4);
}

// When the password cannot be protected the user is dropped as a whole: no password, no login
// flag, no last user, no current user. The other defaults are stored all the same and the wizard
// goes on to page 4.
void TestNewSetup::finishWithoutAProtectedPasswordStoresNoUser() {
    Fixture f;
    BrokenProtector broken(f.t.dir);
    // Swapped in before Finish, which protects the password through this port.
    f.ctx().ports.protector = broken.protector.get();
    f.load();
    f.user("amy", "pw", "pw");
    // With this set, a login flag written by mistake would be stored as 1 and show up below.
    f.st.ReqPassword = true;
    NewSetup::Finish_Click(f.ctx(), f.st);
    QCOMPARE(f.texts(), QStringList{"User Not Added! The Password Could Not Be Stored."});
    QVERIFY(f.t.dialogs.messages.first().systemModal);
    QCOMPARE(f.get("Users", "amy"), kMissing);
    QCOMPARE(f.get("LogIn", "amy"), kMissing);
    QCOMPARE(f.get("Options", "LastUser"), kMissing);
    QVERIFY(f.ctx().settings.CurrentUser.isEmpty());
    // The rest of Finish is done.
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("2"));
    QCOMPARE(f.get("Categories", "General"), QStringLiteral("1"));
    QCOMPARE(f.get("Options", "VerChk"), QStringLiteral("False"));
    QCOMPARE(f.get("Locale", "SiteIndex"), QStringLiteral("0"));
    QCOMPARE(f.st.WizardStep, 4);
}

// The wizard's option numbers and the stored ones differ: option 0 is stored as 2, option 1 as 0
// and option 2 as 1. The connect and hang-up menus are enabled for stored 0 and 1, the entry list
// only for option 2.
void TestNewSetup::connectionChoice_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("menus");
    QTest::addColumn<bool>("listEnabled");
    QTest::newRow("preset DSL or cable") << QList<int>{} << "2" << false << false;
    QTest::newRow("Internet Explorer") << QList<int>{1} << "0" << true << false;
    QTest::newRow("provider's software") << QList<int>{2} << "1" << true << true;
    // Only the last click counts: passing through options 2 and 1 leaves neither the list nor the
    // menus enabled.
    QTest::newRow("back to DSL") << QList<int>{2, 1, 0} << "2" << false << false;
}

void TestNewSetup::connectionChoice() {
    QFETCH(QList<int>, clicks);
    QFETCH(QString, stored);
    QFETCH(bool, menus);
    QFETCH(bool, listEnabled);
    Fixture f;
    f.dial.phoneBook["Mobile"] = {"web", "secret", "", "*99#"};
    // Starts from a value other than the expected one: 0 where 2 is expected, 2 where 0 or 1 is. A
    // Finish that left it alone would fail.
    f.ctx().connection.DialType = stored == "2" ? 0 : 2;
    // The menus start opposite to the expected state for the same reason.
    f.ctx().main.MnuSubConnectEnabled = f.ctx().main.MnuSubHangupEnabled = !menus;
    f.load();
    f.user("amy", "pw", "pw");
    for (int i : clicks)
        NewSetup::ADType_Click(f.ctx(), f.st, i);
    // Checked before Finish, because the list reacts to the click itself, while the dial type and
    // the menus are checked once Finish has run.
    QCOMPARE(f.st.DUNEnabled, listEnabled);
    NewSetup::Finish_Click(f.ctx(), f.st);
    QCOMPARE(f.get("Options", "AutoDialType"), stored);
    QCOMPARE(f.ctx().connection.DialType, qint16(stored.toInt()));
    QCOMPARE(f.ctx().main.MnuSubConnectEnabled, menus);
    QCOMPARE(f.ctx().main.MnuSubHangupEnabled, menus);
}

void TestNewSetup::siteFromTheLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("row");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << 0 << 0;
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << 0 << 8;
    QTest::newRow("es_ES") << QLocale(QLocale::Spanish, QLocale::Spain) << 0 << 11;
    // No site row belongs to Japan, so the index in use stays: 8 remains 8 here, and 0 remains 0
    // in the next row.
    QTest::newRow("ja_JP keeps the row") << QLocale(QLocale::Japanese, QLocale::Japan) << 8 << 8;
    QTest::newRow("ja_JP on a first start") << QLocale(QLocale::Japanese, QLocale::Japan) << 0 << 0;
}

void TestNewSetup::siteFromTheLocale() {
    QFETCH(QLocale, locale);
    QFETCH(int, before);
    QFETCH(int, row);
    Fixture f(locale);
    // Stands for the site in use before the wizard; it decides the result only when the locale has
    // no row.
    f.ctx().settings.CurSiteIndex = qint16(before);
    f.load();
    f.user("amy", "pw", "pw");
    NewSetup::Finish_Click(f.ctx(), f.st);
    QCOMPARE(f.ctx().settings.CurSiteIndex, qint16(row));
    QCOMPARE(f.get("Locale", "SiteIndex"), QString::number(row));
    // The row's seven keys.
    const CountrySite site = CountrySites::row(f.ctx(), row);
    QCOMPARE(f.get("Locale", "HomeSite"), site.HomeSite);
    QCOMPARE(f.get("Locale", "HomeTitle"), site.HomeTitle);
    QCOMPARE(f.get("Locale", "SearchURL"), site.SearchURL);
    QCOMPARE(f.get("Locale", "SearchTitle"), site.SearchTitle);
    QCOMPARE(f.get("Locale", "Currency"), site.Currency);
    QCOMPARE(f.get("Locale", "CGI"), site.CGI);
    QCOMPARE(f.get("Locale", "Day"), site.Day);
}

// Shows how the selected line is chosen: a stored name that is still in the phone book wins,
// otherwise the stored index is used, and without a usable number it is the first line.
void TestNewSetup::entryList_data() {
    QTest::addColumn<QString>("conName");
    QTest::addColumn<QString>("conidx");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("selected");
    const QStringList lines{"?? - Cable PPPoE", "Mobile", "?? - Office"};
    QTest::newRow("nothing stored: the first") << ""
                                               << "" << lines << 0;
    QTest::newRow("index alone") << ""
                                 << "2" << lines << 2;
    // The old index 0 would point at Cable PPPoE; Mobile is found by name at index 1.
    QTest::newRow("the stored name, not its old index") << "Mobile"
                                                        << "0" << lines << 1;
    QTest::newRow("a name gone: the index") << "Gone"
                                            << "2" << lines << 2;
    // Three lines have indexes 0 to 2, so 3 selects nothing instead of falling back to the first
    // line.
    QTest::newRow("index past the end") << ""
                                        << "3" << lines << -1;
    QTest::newRow("index not a number") << ""
                                        << "x" << lines << 0;
}

// Picking option 2 fills the list, selects a line and stores that entry straight away, without
// Finish.
void TestNewSetup::entryList() {
    QFETCH(QString, conName);
    QFETCH(QString, conidx);
    QFETCH(QStringList, lines);
    QFETCH(int, selected);
    Fixture f;
    // No password, no user: marked. The phone number plays no part here.
    f.dial.phoneBook["Cable PPPoE"] = {"cable", "", "", "5550100"};
    f.dial.phoneBook["Mobile"] = {"web", "secret", "", ""};
    f.dial.phoneBook["Office"] = {"", "pw", "", "5550199"};
    // An empty column means that the key is absent, so it is not written at all.
    if (!conName.isEmpty()) f.set("DUN", "ConName", conName);
    if (!conidx.isEmpty()) f.set("DUN", "Conidx", conidx);
    f.load();
    NewSetup::ADType_Click(f.ctx(), f.st, 2);
    QCOMPARE(f.st.WizardConnType, 2);
    QVERIFY(f.st.DUNEnabled);
    QCOMPARE(f.st.DUNConBox, lines);
    QCOMPARE(f.st.DUNConBoxIndex, selected);
    // These three arrays run parallel to the list lines, so the selected index finds the entry's
    // expected name, user and password in each.
    static const char* const names[] = {"Cable PPPoE", "Mobile", "Office"};
    static const char* const users[] = {"cable", "web", ""};
    static const char* const passwords[] = {"", "secret", "pw"};
    if (selected < 0) {
        // Nothing is chosen, so nothing is stored.
        QCOMPARE(f.get("DUN", "ConName"), conName.isEmpty() ? kMissing : conName);
        QCOMPARE(f.get("DUN", "Username"), kMissing);
    } else {
        QCOMPARE(f.get("DUN", "Conidx"), QString::number(selected));
        QCOMPARE(f.get("DUN", "ConName"), QLatin1String(names[selected]));
        QCOMPARE(f.get("DUN", "Username"), QLatin1String(users[selected]));
        const QString pass = QLatin1String(passwords[selected]);
        // An empty password is stored as empty text rather than protected, so there is nothing to
        // unprotect in that case.
        if (pass.isEmpty())
            QCOMPARE(f.get("DUN", "Password"), QString());
        else
            QCOMPARE(f.dunPassword(), pass);
        QCOMPARE(f.get("DUN", "Phone"), kMissing);
        QCOMPARE(f.ctx().connection.DUNEntryName, QLatin1String(names[selected]));
    }
    // A user's choice of another line stores that one.
    f.st.DUNConBoxIndex = 1;
    // The handler works from DUNConBoxIndex, so the index has to be set first. This also covers
    // the row where nothing was selected before.
    NewSetup::DUNConBox_Click(f.ctx(), f.st);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));
    QCOMPARE(f.get("DUN", "Conidx"), QStringLiteral("1"));
    QCOMPARE(f.dunPassword(), QStringLiteral("secret"));
    // The first or second option disables the list again.
    NewSetup::ADType_Click(f.ctx(), f.st, 1);
    QVERIFY(!f.st.DUNEnabled);
    QCOMPARE(f.st.WizardConnType, 1);
}

// With no entries the list shows a single notice at index 0. That line is selected like an entry
// but must not be stored as one, so what was stored earlier survives.
void TestNewSetup::emptyPhoneBookStoresNothing() {
    Fixture f;
    f.set("DUN", "ConName", "Mobile");
    // Protected with the fixture's protector, so that dunPassword() can read it back afterwards.
    f.set("DUN", "Password", f.t.protector.protect("kept"));
    f.load();
    NewSetup::ADType_Click(f.ctx(), f.st, 2);
    QCOMPARE(f.st.DUNConBox, QStringList{"No Connections Available"});
    QCOMPARE(f.st.DUNConBoxIndex, 0);
    QVERIFY(f.st.DUNEnabled);
    // Chosen again by the user: still nothing.
    NewSetup::DUNConBox_Click(f.ctx(), f.st);
    // Exactly the two keys stored above: no index, no user name, and the notice text has not
    // replaced the name.
    QCOMPARE(f.dunKeys(), (QStringList{"ConName", "Password"}));
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));
    QCOMPARE(f.dunPassword(), QStringLiteral("kept"));
    f.user("amy", "pw", "pw");
    NewSetup::Finish_Click(f.ctx(), f.st);
    // The chosen connection type is still stored, although no entry goes with it.
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("1"));
    QCOMPARE(f.dunKeys(), (QStringList{"ConName", "Password"}));
}

// The entry's name and user are stored even when its password cannot be protected; the password
// itself becomes empty instead of being written in plain form.
void TestNewSetup::unprotectableDialPasswordIsNeverStored() {
    Fixture f;
    BrokenProtector broken(f.t.dir);
    f.ctx().ports.protector = broken.protector.get();
    f.dial.phoneBook["Mobile"] = {"web", "secret", "", "*99#"};
    // An earlier value has to be there, so that the empty text below proves it was overwritten and
    // not left beside the new entry.
    f.set("DUN", "Password", "old plain");
    f.load();
    NewSetup::ADType_Click(f.ctx(), f.st, 2);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));
    QCOMPARE(f.get("DUN", "Username"), QStringLiteral("web"));
    QCOMPARE(f.get("DUN", "Password"), QString());
    const auto rows = ListSection(f.ctx(), kAppName, "DUN");
    QVERIFY(rows);
    // Goes through each value of the section, so the password would also be noticed under another
    // key.
    for (const auto& r : *rows)
        QVERIFY(!r.second.contains("secret"));
}

void TestNewSetup::leaving_data() {
    QTest::addColumn<bool>("gettingStarted");
    QTest::newRow("Getting Started") << true;
    QTest::newRow("Exit") << false;
}

// Both ways off page 4 close the wizard; only Getting Started also sets the flag that asks for
// that page.
void TestNewSetup::leaving() {
    QFETCH(bool, gettingStarted);
    Fixture f;
    f.load();
    f.user("amy", "pw", "pw");
    NewSetup::Finish_Click(f.ctx(), f.st);
    QVERIFY(!f.st.Closed);
    // Taken after the first Finish, so that the comparison at the end shows whether leaving
    // changed the caption again.
    const QString caption = f.ctx().main.Caption.text();
    if (gettingStarted)
        NewSetup::GetStartBtn_Click(f.ctx(), f.st);
    else
        NewSetup::Finish_Click(f.ctx(), f.st);
    QVERIFY(f.st.Closed);
    QCOMPARE(f.ctx().main.ShowGettingStarted, gettingStarted);
    // Exit does not finish again.
    QCOMPARE(f.texts(), QStringList());
    QCOMPARE(f.ctx().main.Caption.text(), caption);
}

QTEST_MAIN(TestNewSetup)
#include "tst_newsetup.moc"
