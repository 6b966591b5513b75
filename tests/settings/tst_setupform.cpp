// The settings dialog's logic without a window: users, options, colours, the auto-update page,
// country sites, the opening and the help windows.
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "TestContext.h"
#include "bidding/DisplayTime.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/RemainingTime.h"
#include "platform/Protector.h"
#include "settings/CountrySites.h"
#include "settings/SetupForm.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QTest>

using Answer = Dialogs::Answer;
using Icon = Dialogs::Icon;

namespace {
// What get() returns for an absent key. The tables use it as an expected result, and the period
// rows spell the same text out, so the two spellings must stay equal.
const QString kMissing = QStringLiteral("<missing>");

struct Fixture {
    // Fixes the time zone to UTC and the locale to US English, so that results do not hang on the
    // machine. A test that depends on the locale passes its own.
    Fixture(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : t(QTimeZone::utc(), locale) {
        t.settings.setValue("TQRev12", "Categories", "General", "1");
        t.settings.setValue("TQRev12", "Categories", "Closed Items", "0");
        Load_Categories_Menu(t.ctx);
    }
    TestContext t;
    // Holds the dialog's fields in place of widgets. A test changes a field as the user would and
    // then calls the handler, because setting a field runs nothing by itself.
    SetupState st;
    Context& ctx() { return t.ctx; }

    QString get(const char* section, const QString& key) {
        return ReadSetting(t.ctx, kAppName, QLatin1String(section), key, kMissing);
    }
    // Writes straight to the store without running a handler, so a test can prepare values that
    // the form has not seen.
    void set(const char* section, const QString& key, const QString& value) {
        WriteSetting(t.ctx, kAppName, QLatin1String(section), key, value);
    }
    // Stores the password in its protected form and then the LogIn flag: "1" asks for the password
    // when switching to this user, "0" does not. If the password cannot be stored, QVERIFY returns
    // from this helper before the flag is written.
    void addUser(const QString& id, const QString& pass, const QString& login) {
        QVERIFY(General::StoreUserPass(t.ctx, id, pass));
        set("LogIn", id, login);
    }
    // Gives the message texts in the order they appeared. Comparing the whole list catches an
    // extra message as well as a wrong one.
    QStringList texts() const {
        QStringList out;
        for (const auto& m : t.dialogs.messages)
            out << m.text;
        return out;
    }
};

// A stored value with the protected form's marker that this user's key cannot open.
const QString kUnreadable =
    QStringLiteral("{DP}00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF0011");
} // namespace

class TestSetupForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addUserChecksInOrder_data();
    void addUserChecksInOrder();
    void addedUserBecomesCurrent();
    void addUserStoresNothingWhenThePasswordCannotBeKept();
    void deleteUser_data();
    void deleteUser();
    void deletingTheOnlyOpenUserLeavesNone();
    void switchUser_data();
    void switchUser();
    void loginTick_data();
    void loginTick();
    void clearTwiceLetsTheTickRunAgain();
    void confirmationColour_data();
    void confirmationColour();
    void openingOnAnEmptyStore();
    void openingOnAFullStore();
    void soundTickReadsAsThePicture_data();
    void soundTickReadsAsThePicture();
    void openingSelectsTheUserInExactCase_data();
    void openingSelectsTheUserInExactCase();
    void doneAndCancelKeepEveryChange_data();
    void doneAndCancelKeepEveryChange();
    void optionBoxes();
    void timeFormat_data();
    void timeFormat();
    void soundDemo();
    void colourCancelChangesNothing();
    void colourChoiceWritesAndRebuilds();
    void defaultColours();
    void periodBoxes_data();
    void periodBoxes();
    void updateAllTooltip_data();
    void updateAllTooltip();
    void newPeriodRestartsTheCountdown();
    void periodZeroRefreshesAtTheNextTick();
    void countrySites_data();
    void countrySites();
    void germanyInMemory();
    void indexOutsideTheTableWritesNothing();
    void rowZeroFollowsTheSiteHosts();
    void helpOpensANewOfflineWindowOnItsOwnSink_data();
    void helpOpensANewOfflineWindowOnItsOwnSink();
};

// ---- Add User ----

void TestSetupForm::addUserChecksInOrder_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::newRow("no id") << ""
                           << "pw"
                           << "pw"
                           << "No User ID Entered....";
    // The password is empty too, so this row fixes the order: the check for a used ID must come
    // before the check for an empty password.
    QTest::newRow("same id") << "bob"
                             << ""
                             << ""
                             << "This User ID is Already in Use";
    // bob is stored in lower case, so IDs that differ only in case count as the same user here.
    QTest::newRow("id differing in case") << "Bob"
                                          << "pw"
                                          << "pw"
                                          << "This User ID is Already in Use";
    QTest::newRow("no password") << "amy"
                                 << ""
                                 << "pw"
                                 << "No User Password Entered....";
    // An empty confirmation also differs from "pw", but it must get its own message, so this check
    // comes before the comparison.
    QTest::newRow("no confirmation") << "amy"
                                     << "pw"
                                     << ""
                                     << "No User Confirmation Password Entered....";
    // The two entries differ only in case, which is enough for a mismatch: passwords are compared
    // exactly.
    QTest::newRow("mismatch") << "amy"
                              << "pw"
                              << "pW"
                              << "Confirmation Password Doesn't Match Users Password";
}

void TestSetupForm::addUserChecksInOrder() {
    QFETCH(QString, id);
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    Fixture f;
    f.addUser("bob", "bobpw", "0");
    f.set("Options", "LastUser", "bob");
    // The stored, protected text is kept as it stands, so that the comparison below notices if the
    // entry is written anew.
    const QString bobStored = f.get("Users", "bob");
    f.st.UsersIDbox = id;
    f.st.UsersPassBox = pass;
    f.st.UsersConfirmBox = confirm;
    // Ticked while bob's stored flag is "0", so a save that went through by mistake would show as
    // a changed flag.
    f.st.ReqPassword = true;
    Setup::SaveUser_Click(f.ctx(), f.st);
    // One message and no more: the checks stop at the first one that fails.
    QCOMPARE(f.texts(), QStringList{message});
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
    QCOMPARE(m.icon, Icon::None);
    QVERIFY(m.title.isEmpty());
    QVERIFY(m.systemModal);
    // Nothing stored: bob keeps his password and flag.
    QCOMPARE(f.get("Users", "bob"), bobStored);
    QCOMPARE(f.get("LogIn", "bob"), QStringLiteral("0"));
    QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("bob"));
    QCOMPARE(f.get("Users", "amy"), kMissing);
}

void TestSetupForm::addedUserBecomesCurrent() {
    Fixture f; // no Users section yet
    // This takes away the fixture's categories as well. The two Categories values checked further
    // down must therefore have been written while the first user was being added.
    f.t.settings.removeApplication("TQRev12");
    f.st.UsersIDbox = "amy";
    f.st.UsersPassBox = "s3cret";
    f.st.UsersConfirmBox = "s3cret";
    f.st.ReqPassword = true;
    f.st.UserListIndex = -1;
    Setup::SaveUser_Click(f.ctx(), f.st);
    QCOMPARE(f.texts(), QStringList{"User amy has been added!"});
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("User Added"));
    QCOMPARE(f.t.dialogs.messages.first().icon, Icon::Information);
    QCOMPARE(General::GetUserPass(f.ctx(), "amy"), QStringLiteral("s3cret"));
    // The password can be read back through GetUserPass, but the text in the store must not
    // contain it.
    QVERIFY(!f.get("Users", "amy").contains("s3cret"));
    QCOMPARE(f.get("LogIn", "amy"), QStringLiteral("1"));
    QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("amy"));
    QCOMPARE(f.get("Categories", "General"), QStringLiteral("1"));
    QCOMPARE(f.get("Categories", "Closed Items"), QStringLiteral("0"));
    QCOMPARE(f.st.UserListbox, QStringList{"amy"});
    // amy is now the current user and yet no row is selected. The ID box shows her name instead.
    QCOMPARE(f.st.UserListIndex, -1);
    QCOMPARE(f.st.UsersIDbox, QStringLiteral("amy"));
    QVERIFY(f.st.UsersPassBox.isEmpty() && f.st.UsersConfirmBox.isEmpty());
    // The tick is taken back after the save while LogIn stays "1", so clearing the form must not
    // pass through the handler that writes the flag.
    QVERIFY(!f.st.ReqPassword);
    // These flags mark changes the code makes to a control itself. They have to be down again when
    // a handler returns, or the user's next click would be ignored.
    QVERIFY(!f.st.ReqPassword_NoClickEvent && !f.st.UserListBox_NoClickEvent);
    QCOMPARE(f.ctx().settings.CurrentUser, QStringLiteral("amy"));
    // Compares with the caption the shared function builds, so the title bar cannot drift from it,
    // and the next check makes sure that the user's name is really in it.
    QCOMPARE(f.ctx().main.Caption.text(), CategoryCaption(f.ctx(), CurrentCategoryName(f.ctx())));
    QVERIFY(f.ctx().main.Caption.text().contains("  -  User: amy  -  Category: "));
}

void TestSetupForm::addUserStoresNothingWhenThePasswordCannotBeKept() {
    Fixture f;
    // The key file cannot be made below a plain file.
    QFile blocker(f.t.dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Protector broken(blocker.fileName() + "/keys");
    // The context is given a plain pointer to a local object, so broken has to live until the
    // click below is over.
    f.ctx().ports.protector = &broken;
    f.st.UsersIDbox = "amy";
    f.st.UsersPassBox = "pw";
    f.st.UsersConfirmBox = "pw";
    f.st.ReqPassword = true;
    Setup::SaveUser_Click(f.ctx(), f.st);
    QCOMPARE(f.texts(), QStringList{"User Not Added! The Password Could Not Be Stored."});
    // The password comes first, and the flag and LastUser follow only once it is kept. Otherwise a
    // LogIn entry would remain for a user without a stored password.
    QCOMPARE(f.get("Users", "amy"), kMissing);
    QCOMPARE(f.get("LogIn", "amy"), kMissing);
    QCOMPARE(f.get("Options", "LastUser"), kMissing);
    QVERIFY(f.ctx().settings.CurrentUser.isEmpty());
    // The boxes stay for another try.
    QCOMPARE(f.st.UsersIDbox, QStringLiteral("amy"));
}

// ---- Delete ----

void TestSetupForm::deleteUser_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("usersAfter");
    QTest::addColumn<QString>("lastUserAfter");
    QTest::addColumn<QString>("currentAfter");
    // After No the store, the current user and the caption all stay as they were, whatever the ID
    // box holds.
    QTest::newRow("no") << "bob" << int(Answer::No) << QStringList{"amy", "bob", "cid"} << "amy"
                        << "amy";
    // The current user goes: the first stored user takes its place; cid is behind its password.
    QTest::newRow("yes, the current user") << "amy" << int(Answer::Yes) << QStringList{"bob", "cid"} << "bob"
                                           << "bob";
    // LastUser goes even though it named amy and not the deleted bob, while amy stays the current
    // user in memory.
    QTest::newRow("yes, another user")
        << "bob" << int(Answer::Yes) << QStringList{"amy", "cid"} << kMissing << "amy";
    // A name that is not stored takes the same path: it is asked about, the users stay, and
    // LastUser is removed.
    QTest::newRow("an id that is no user")
        << "zed" << int(Answer::Yes) << QStringList{"amy", "bob", "cid"} << kMissing << "amy";
}

void TestSetupForm::deleteUser() {
    QFETCH(QString, id);
    QFETCH(int, answer);
    QFETCH(QStringList, usersAfter);
    QFETCH(QString, lastUserAfter);
    QFETCH(QString, currentAfter);
    Fixture f;
    // The flags decide who can take over. amy and cid need a password and bob does not, so bob is
    // the one who can become current without a question when amy is deleted.
    f.addUser("amy", "a", "1");
    f.addUser("bob", "b", "0");
    f.addUser("cid", "c", "1");
    f.set("Options", "LastUser", "amy");
    f.ctx().settings.CurrentUser = "amy";
    Setup::SetMainCaption(f.ctx());
    // The ID box, not the selected row, names the user to delete. The password box is filled so
    // that the test can see it emptied after Yes.
    f.st.UsersIDbox = id;
    f.st.UsersPassBox = "typed";
    // The answer is queued first because the click itself asks the question.
    f.t.dialogs.answers << Answer(answer);
    Setup::DeleteUser_Click(f.ctx(), f.st);

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(m.text, "Delete User - " + id + "?");
    QCOMPARE(m.title, QStringLiteral("Delete User"));
    QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(m.defaultButton, Answer::No);
    QCOMPARE(m.icon, Icon::Warning);
    QStringList users;
    // A store without a Users section gives no list at all, which is read here as an empty one.
    for (const auto& row : ListSection(f.ctx(), kAppName, "Users").value_or(SettingsList()))
        users << row.first;
    QCOMPARE(users, usersAfter);
    QCOMPARE(f.get("Options", "LastUser"), lastUserAfter);
    // True for one row, where the current amy is deleted and bob takes over. bob is then first of
    // bob and cid, so the expected list index is 0.
    const bool replaced = currentAfter != QLatin1String("amy");
    if (answer == int(Answer::Yes)) {
        QCOMPARE(f.get("LogIn", id), kMissing);
        QCOMPARE(f.st.UserListbox, usersAfter);
        QVERIFY(f.st.UsersPassBox.isEmpty());
        // The list and the ID box show the user now current, or nothing.
        QCOMPARE(f.st.UsersIDbox, replaced ? currentAfter : QString());
        QCOMPARE(f.st.UserListIndex, replaced ? int(usersAfter.indexOf(currentAfter)) : -1);
    }
    // Checked for every row, Yes or No: memory and caption must name the same user even where
    // LastUser has gone from the store.
    QCOMPARE(f.ctx().settings.CurrentUser, currentAfter);
    QVERIFY(f.ctx().main.Caption.text().contains(QStringLiteral("User: ") + currentAfter +
                                                 QStringLiteral("  -")));
    // Opening the dialog again selects the current user.
    SetupState again;
    // A fresh state is loaded, so the ID can only come from the current user in the context and
    // not from the form used above.
    Setup::Form_Load(f.ctx(), again);
    QCOMPARE(again.UsersIDbox, currentAfter);
}

// The last user that needs no password goes: none is current, the list is empty of a choice.
void TestSetupForm::deletingTheOnlyOpenUserLeavesNone() {
    Fixture f;
    f.addUser("amy", "a", "0");
    // cid stays stored but needs a password, so cid may not become current by itself, and that
    // leaves no user at all.
    f.addUser("cid", "c", "1");
    f.set("Options", "LastUser", "amy");
    f.ctx().settings.CurrentUser = "amy";
    // Form_Load is not run in this test, so the list is filled by hand to match the store.
    f.st.UserListbox = {"amy", "cid"};
    f.st.UsersIDbox = "amy";
    f.t.dialogs.answers << Answer::Yes;
    Setup::DeleteUser_Click(f.ctx(), f.st);
    QCOMPARE(f.ctx().settings.CurrentUser, QString());
    QCOMPARE(f.get("Options", "LastUser"), kMissing);
    QCOMPARE(f.st.UserListIndex, -1);
    QVERIFY(f.st.UsersIDbox.isEmpty());
    // An empty name leaves the blank after the colon and the two before the dash, which makes
    // three blanks in a row.
    QVERIFY(f.ctx().main.Caption.text().contains(QStringLiteral("User:   -")));
}

// ---- Switching ----

void TestSetupForm::switchUser_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("stored"); // "right", "unreadable", "empty"
    QTest::addColumn<bool>("switches");
    QTest::newRow("no login, empty box") << "0"
                                         << ""
                                         << "right" << true;
    // With the flag at "0" the stored password plays no part, so even one that cannot be opened
    // does not stop the switch.
    QTest::newRow("no login, unreadable") << "0"
                                          << ""
                                          << "unreadable" << true;
    QTest::newRow("login, right password") << "1"
                                           << "bobpw"
                                           << "right" << true;
    // Differs from the stored password only in case and is still refused.
    QTest::newRow("login, wrong password") << "1"
                                           << "bobPW"
                                           << "right" << false;
    QTest::newRow("login, empty box") << "1"
                                      << ""
                                      << "right" << false;
    // A password that cannot be opened must not be taken as an empty one, or the empty box would
    // match it and the switch would go through.
    QTest::newRow("login, unreadable, empty box") << "1"
                                                  << ""
                                                  << "unreadable" << false;
    // The same rule for an empty stored value: equal to the box, and refused all the same, since a
    // user with the flag set needs a real password.
    QTest::newRow("login, nothing stored, empty box") << "1"
                                                      << ""
                                                      << "empty" << false;
}

void TestSetupForm::switchUser() {
    QFETCH(QString, flag);
    QFETCH(QString, box);
    QFETCH(QString, stored);
    QFETCH(bool, switches);
    Fixture f;
    f.addUser("amy", "a", "0");
    f.addUser("bob", "bobpw", flag);
    // Replaces the password that addUser stored and leaves the LogIn flag alone, so the flag and
    // the kind of password vary independently.
    if (stored == u"unreadable") f.set("Users", "bob", kUnreadable);
    if (stored == u"empty") f.set("Users", "bob", "");
    f.set("Options", "LastUser", "amy");
    f.ctx().settings.CurrentUser = "amy";
    Setup::SetMainCaption(f.ctx());
    // Kept for the refused rows, where the caption must come out exactly as it was.
    const QString caption = f.ctx().main.Caption.text();
    Setup::Form_Load(f.ctx(), f.st);
    QCOMPARE(f.st.UserListbox, (QStringList{"amy", "bob"}));
    // Opening selects amy, the current user, so the move to row 1 below is a real change of user.
    QCOMPARE(f.st.UserListIndex, 0);
    f.t.dialogs.messages.clear();

    // The order is that of a user at the dialog: the password is typed first, and then the row is
    // picked, which runs the check.
    f.st.UsersPassBox = box;
    f.st.UserListIndex = 1;
    Setup::UserListbox_Click(f.ctx(), f.st);
    // The ID box takes the picked name even when the switch is refused, so it always shows whom
    // the password is for.
    QCOMPARE(f.st.UsersIDbox, QStringLiteral("bob"));
    if (switches) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QCOMPARE(f.ctx().settings.CurrentUser, QStringLiteral("bob"));
        QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("bob"));
        QVERIFY(f.ctx().main.Caption.text().contains("User: bob  -  Category: General"));
        // The tick follows the new user's stored flag. It is set by the code, so it must not run
        // the tick's own handler and ask for the password again.
        QCOMPARE(f.st.ReqPassword, flag == u"1");
        QCOMPARE(f.st.UserListIndex, 1);
    } else {
        QCOMPARE(f.texts(), QStringList{"Please Enter User Password and Select Again."});
        QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Password Required For User \"bob\""));
        QCOMPARE(f.t.dialogs.messages.first().icon, Icon::Warning);
        // The selection is dropped after a refusal, so picking bob again is a new choice and runs
        // the check again with the password now typed.
        QCOMPARE(f.st.UserListIndex, -1);
        QCOMPARE(f.ctx().settings.CurrentUser, QStringLiteral("amy"));
        QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("amy"));
        QCOMPARE(f.ctx().main.Caption.text(), caption);
    }
    QVERIFY(!f.st.UserListBox_NoClickEvent && !f.st.ReqPassword_NoClickEvent);
    // No password ever reaches a message or the status line.
    for (const QString& text : f.texts())
        QVERIFY(!text.contains("bobpw"));
    QVERIFY(!f.t.status.text().contains("bobpw"));

    // Choosing the current user again does nothing.
    f.t.dialogs.messages.clear();
    // Picks the row of whoever is current now: bob's after a switch, amy's after a refusal. The
    // handler must then return without asking for anything.
    f.st.UserListIndex = f.ctx().settings.CurrentUser == u"bob" ? 1 : 0;
    Setup::UserListbox_Click(f.ctx(), f.st);
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestSetupForm::loginTick_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("stored"); // "right", "unreadable", "none"
    QTest::addColumn<bool>("tickAfter");
    // This is bob's flag in every row, even where another ID or none is typed. It starts at "0",
    // so "0" means that it was left alone.
    QTest::addColumn<QString>("loginAfter");
    QTest::addColumn<bool>("message");
    // Without an ID there is no user the flag could belong to, so the tick is taken back without a
    // message.
    QTest::newRow("no id") << ""
                           << ""
                           << "right" << false << "0" << false;
    // For an ID that is not stored yet the tick is kept and nothing is written. Saving the user
    // puts it in the store.
    QTest::newRow("a new id") << "newbie"
                              << ""
                              << "none" << true << "0" << false;
    QTest::newRow("right password") << "bob"
                                    << "bobpw"
                                    << "right" << true << "1" << false;
    QTest::newRow("wrong password") << "bob"
                                    << "nope"
                                    << "right" << false << "0" << true;
    QTest::newRow("empty box") << "bob"
                               << ""
                               << "right" << false << "0" << true;
    // The empty box must not pass for a password that cannot be opened, just as when switching
    // users.
    QTest::newRow("unreadable, empty box") << "bob"
                                           << ""
                                           << "unreadable" << false << "0" << true;
}

void TestSetupForm::loginTick() {
    QFETCH(QString, id);
    QFETCH(QString, box);
    QFETCH(QString, stored);
    QFETCH(bool, tickAfter);
    QFETCH(QString, loginAfter);
    QFETCH(bool, message);
    Fixture f;
    f.addUser("bob", "bobpw", "0");
    if (stored == u"unreadable") f.set("Users", "bob", kUnreadable);
    f.st.UsersIDbox = id;
    f.st.UsersPassBox = box;
    f.st.ReqPassword = true; // the user ticked it
    Setup::ReqPassword_Click(f.ctx(), f.st);
    // The field already holds the new tick when the handler starts, so a refusal means setting it
    // back, and the next check makes sure that the guard flag used for this is down again.
    QCOMPARE(f.st.ReqPassword, tickAfter);
    QVERIFY(!f.st.ReqPassword_NoClickEvent);
    QCOMPARE(f.get("LogIn", "bob"), loginAfter);
    // The flag of a new ID must not be written ahead of the user, or LogIn would hold a name that
    // Users does not.
    QCOMPARE(f.get("LogIn", "newbie"), kMissing);
    if (message) {
        QCOMPARE(f.texts(), QStringList{"Please Enter User Password to Set/Reset this Option"});
        QCOMPARE(f.t.dialogs.messages.first().icon, Icon::None);
    } else {
        QVERIFY(f.t.dialogs.messages.isEmpty());
    }
}

void TestSetupForm::clearTwiceLetsTheTickRunAgain() {
    Fixture f;
    f.st.ReqPassword = true;
    Setup::ClearCmd_Click(f.ctx(), f.st);
    QVERIFY(!f.st.ReqPassword && !f.st.ReqPassword_NoClickEvent);
    // The tick is already off this time, so nothing changes in the box. A guard flag that waited
    // for a change to lower it would stay up here and swallow the next click.
    Setup::ClearCmd_Click(f.ctx(), f.st);
    // The first click after Clear runs the whole logic: no ID, so the tick goes back.
    f.st.ReqPassword = true;
    Setup::ReqPassword_Click(f.ctx(), f.st);
    QVERIFY(!f.st.ReqPassword);
}

void TestSetupForm::confirmationColour_data() {
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    // Colours are plain numbers: 0 is black and 255 is red. The starting colour is part of the row
    // because some cases must leave it alone.
    QTest::addColumn<quint32>("before");
    QTest::addColumn<quint32>("after");
    QTest::newRow("differs") << "abc"
                             << "ab" << 0u << 255u;
    QTest::newRow("matches") << "abc"
                             << "abc" << 255u << 0u;
    // An empty confirmation is not counted as wrong, although it differs from "abc", so the label
    // goes back to black.
    QTest::newRow("emptied") << "abc"
                             << "" << 255u << 0u;
    // Without a password there is nothing to compare with and the colour is left as it is. It
    // takes this row and the next to show that, since one alone could also come from a fixed
    // colour.
    QTest::newRow("no password keeps red") << ""
                                           << "x" << 255u << 255u;
    QTest::newRow("no password keeps black") << ""
                                             << "x" << 0u << 0u;
}

void TestSetupForm::confirmationColour() {
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(quint32, before);
    QFETCH(quint32, after);
    Fixture f;
    f.st.UsersPassBox = pass;
    f.st.UsersConfirmBox = confirm;
    f.st.LabConfirmPassColor = before;
    Setup::UsersConfirmBox_Change(f.ctx(), f.st);
    QCOMPARE(f.st.LabConfirmPassColor, after);
}

// ---- Opening, Done, Cancel ----

void TestSetupForm::openingOnAnEmptyStore() {
    Fixture f;
    // Removes the fixture's categories too, so whatever is found in the store afterwards was
    // written by opening the form.
    f.t.settings.removeApplication("TQRev12");
    // Noted beforehand, because an absent Sound value must leave the picture untouched.
    const int image = f.ctx().main.SoundIconImage;
    Setup::Form_Load(f.ctx(), f.st);
    QVERIFY(!f.t.mainWindow.enabled);
    QVERIFY(f.ctx().main.SetupVisible);
    QCOMPARE(f.st.Tab, 1);
    QVERIFY(f.st.UserListbox.isEmpty());
    QCOMPARE(f.st.UserListIndex, -1);
    QVERIFY(f.st.UsersIDbox.isEmpty());
    // The scope option and the site list always run their handlers.
    QCOMPARE(f.st.AUO, 0);
    // Opening does write here: the handler of the chosen scope stores the 0 that was only a
    // default until then.
    QCOMPARE(f.get("Options", "AutoUpdateOpt"), QStringLiteral("0"));
    QCOMPARE(f.ctx().main.ToolbarTips[3], QStringLiteral("Update All Auction Items"));
    QCOMPARE(f.st.cbSitesIndex, 0);
    // The site handler runs for row 0 in the same way and fills the Locale section, the words in
    // memory and both tooltips.
    QCOMPARE(f.get("Locale", "SiteIndex"), QStringLiteral("0"));
    QCOMPARE(f.get("Locale", "Day"), QStringLiteral("Days"));
    QCOMPARE(f.ctx().items.DayWord, QStringLiteral("Days"));
    QCOMPARE(f.ctx().main.ToolbarTips[6], QStringLiteral("eBay Home"));
    QCOMPARE(f.ctx().main.ToolbarTips[7], QStringLiteral("eBay Search"));
    // Unticked boxes and design choices run nothing and write nothing.
    for (const char* key : {"Sound", "ClockSet", "TimeSync", "AutoList", "AdultLogin", "AutoAdd",
                            "ManualOption", "AutoUpdateSync", "AutoUpdateStart", "Refresh"})
        QCOMPARE(f.get("Options", QLatin1String(key)), kMissing);
    QCOMPARE(f.get("Locale", "TimeFormat"), kMissing);
    QCOMPARE(f.ctx().main.SoundIconImage, image);
    QCOMPARE(f.st.AUOTimeHourbox, QStringLiteral("1"));
    QCOMPARE(f.st.AUOTimeMinbox, QStringLiteral("0"));
    // Without a stored Refresh the period is 60 minutes, which the two boxes show as 1 and 0.
    QCOMPARE(f.st.RefreshMins, 60.0);
    // The samples stand in a fixed order: ColorBid, ColorIntel, ColorVal, ColorHiBid, ColorOutBid,
    // ColorGrid. The index given to ColorSample_Click follows it.
    QCOMPARE(f.st.ColorSample, (std::array<quint32, 6>{65535, 16776960, 33023, 65280, 255, 16777215}));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestSetupForm::soundTickReadsAsThePicture_data() {
    QTest::addColumn<QString>("stored"); // kMissing: none
    QTest::addColumn<bool>("on");
    QTest::newRow("missing") << kMissing << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    // A number other than 0 counts as on, not only 1.
    QTest::newRow("2") << "2" << true;
    // A text that is neither a number nor True or False counts as off.
    QTest::newRow("unreadable") << "yes" << false;
}

// "Sound Effects On" is ticked exactly when the status bar's picture shows sound on and F9
// would switch it off.
void TestSetupForm::soundTickReadsAsThePicture() {
    QFETCH(QString, stored);
    QFETCH(bool, on);
    Fixture f;
    if (stored != kMissing) f.set("Options", QStringLiteral("Sound"), stored);
    // Picture 15 stands for sound on and 16 for off, and the start-up function returns the number
    // it chose.
    QCOMPARE(SoundIconAtStartup(f.ctx()), on ? 15 : 16);
    Setup::Form_Load(f.ctx(), f.st);
    QCOMPARE(f.st.SoundOpt, on);
    QCOMPARE(f.ctx().main.SoundIconImage, on ? 15 : 16);
    // Ends the first opening, so the second one starts from the store like a new dialog and the
    // main window is not held twice.
    Setup::Form_Unload(f.ctx(), f.st);
    // F9 switches both: the dialog's tick follows when it is back in front.
    Setup::Form_Load(f.ctx(), f.st);
    // F9 changes the picture at once but not the loaded form. The tick is brought up to date in
    // Form_Activate, so the order of these calls matters.
    Toggle_Sound_Click(f.ctx());
    QCOMPARE(f.ctx().main.SoundIconImage, on ? 16 : 15);
    Setup::Form_Activate(f.ctx(), f.st);
    QCOMPARE(f.st.SoundOpt, !on);
}

void TestSetupForm::openingOnAFullStore() {
    Fixture f;
    f.addUser("amy", "a", "1");
    f.addUser("Bob", "b", "0");
    f.ctx().settings.CurrentUser = "amy";
    // Each option gets a value other than the one an empty store would give, so a box that was not
    // read from its key shows up below.
    for (const auto& [key, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Sound", "1"},
                                                                    {"ClockSet", "1"},
                                                                    {"TimeSync", "1"},
                                                                    {"AutoList", "1"},
                                                                    {"AdultLogin", "1"},
                                                                    {"AutoAdd", "1"},
                                                                    {"ManualOption", "1"},
                                                                    {"AutoUpdateOpt", "2"},
                                                                    {"AutoUpdateSync", "1"},
                                                                    {"AutoUpdateStart", "1"},
                                                                    {"Refresh", "90"},
                                                                    {"ColorBid", "255"}})
        f.set("Options", QLatin1String(key), QLatin1String(value));
    f.set("Locale", "SiteIndex", "8");
    f.set("Locale", "TimeFormat", "2");
    // Set to the off picture on purpose, so the 15 found later can only come from opening the form
    // with Sound stored as "1".
    f.ctx().main.SoundIconImage = 16;
    Setup::Form_Load(f.ctx(), f.st);

    QCOMPARE(f.st.UserListbox, (QStringList{"amy", "Bob"}));
    QCOMPARE(f.st.UserListIndex, 0);
    QCOMPARE(f.st.UsersIDbox, QStringLiteral("amy"));
    // amy's tick comes up although the password box is empty, a case the tick's handler answers
    // with a refusal. Opening must therefore set the tick without running that handler.
    QVERIFY(f.st.ReqPassword);
    QVERIFY(!f.st.ReqPassword_NoClickEvent && !f.st.UserListBox_NoClickEvent);
    QVERIFY(f.st.SoundOpt && f.st.AutoClockSet && f.st.AutoListSet && f.st.AdultOpt && f.st.AutoAdd);
    QVERIFY(f.st.AUOSC && f.st.AUOAS);
    QCOMPARE(f.st.TimeSync, 1);
    QCOMPARE(f.st.AUMO, 1);
    QCOMPARE(f.st.AUO, 2);
    QCOMPARE(f.st.optTimeFormat, 2);
    // The stored 90 minutes are split into 1 hour and 30 minutes.
    QCOMPARE(f.st.AUOTimeHourbox, QStringLiteral("1"));
    QCOMPARE(f.st.AUOTimeMinbox, QStringLiteral("30"));
    // The handlers ran and applied the stored values.
    QCOMPARE(f.ctx().main.SoundIconImage, 15);
    QVERIFY(f.ctx().main.AutoAddOn && f.ctx().main.MnuTitleAutoAddChecked);
    QCOMPARE(f.ctx().main.ToolbarTips[12], QStringLiteral("Synchronize Clock to eBay"));
    QCOMPARE(f.ctx().main.ToolbarTips[3], QStringLiteral("Update Selected Auction Item"));
    QCOMPARE(f.ctx().items.TimeFormatStr, QStringLiteral("hh:mm:ss"));
    // Row 8 of the site list is Germany, so the German word and tooltip prove that the stored row
    // was applied and not just shown.
    QCOMPARE(f.ctx().items.DayWord, QStringLiteral("Tage"));
    QCOMPARE(f.ctx().main.ToolbarTips[6], QStringLiteral("eBay Startseite"));
    QCOMPARE(f.ctx().settings.BidSetColor, 255u);
    QCOMPARE(f.st.ColorSample[0], 255u);
    // Nothing about the user is written on opening.
    QCOMPARE(f.get("Options", "LastUser"), kMissing);
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestSetupForm::openingSelectsTheUserInExactCase_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("index");
    QTest::newRow("same case") << "Bob" << 1;
    // Here the case has to match, unlike in the check for a used ID: "bob" does not select the
    // stored "Bob".
    QTest::newRow("other case") << "bob" << -1;
    QTest::newRow("deleted user") << "zed" << -1;
}

void TestSetupForm::openingSelectsTheUserInExactCase() {
    QFETCH(QString, current);
    QFETCH(int, index);
    Fixture f;
    f.addUser("amy", "a", "0");
    f.addUser("Bob", "b", "1");
    f.ctx().settings.CurrentUser = current;
    Setup::Form_Load(f.ctx(), f.st);
    QCOMPARE(f.st.UserListIndex, index);
    QCOMPARE(f.st.UsersIDbox, index < 0 ? QString() : QStringLiteral("Bob"));
    QVERIFY(!f.st.UserListBox_NoClickEvent);
    // A current user who is not found in the list is left as it is. Opening the form selects
    // nothing but does not correct the name.
    QCOMPARE(f.ctx().settings.CurrentUser, current);
}

void TestSetupForm::doneAndCancelKeepEveryChange_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("done") << false;
    QTest::newRow("cancel") << true;
}

void TestSetupForm::doneAndCancelKeepEveryChange() {
    QFETCH(bool, cancel);
    Fixture f;
    f.t.mainWindow.setEnabled(false); // another dialog's hold
    Setup::Form_Load(f.ctx(), f.st);
    f.st.SoundOpt = true;
    Setup::SoundOpt_Click(f.ctx(), f.st);
    f.st.cbSitesIndex = 2;
    Setup::cbSites_Click(f.ctx(), f.st);
    f.st.AUOTimeMinbox = "5";
    Setup::AUOTimeMinBox_LostFocus(f.ctx(), f.st);
    // The handlers stored each change when it was made, so neither button has anything to save or
    // take back. The result only says whether the dialog may close, and Form_Unload does the
    // closing work.
    QVERIFY(cancel ? Setup::Cancel_Click(f.ctx(), f.st) : Setup::OK_Click(f.ctx(), f.st));
    Setup::Form_Unload(f.ctx(), f.st);
    QCOMPARE(f.get("Options", "Sound"), QStringLiteral("1"));
    QCOMPARE(f.get("Locale", "Currency"), QStringLiteral("C"));
    // The hours box still shows the 1 from opening, so the 5 minutes typed give 65.
    QCOMPARE(f.get("Options", "Refresh"), QStringLiteral("65"));
    QVERIFY(!f.ctx().main.SetupVisible);
    // Only the dialog's own hold is released.
    QVERIFY(!f.t.mainWindow.enabled);
    // Two holds were taken and Form_Unload released one. This release is the other's, and only now
    // is the window enabled again.
    f.t.mainWindow.setEnabled(true);
    QVERIFY(f.t.mainWindow.enabled);
}

// ---- Options ----

void TestSetupForm::optionBoxes() {
    Fixture f;
    f.st.AutoAdd = true;
    Setup::AutoAdd_Click(f.ctx(), f.st);
    // The option lives in two places besides the store, the running state and the menu's check
    // mark, and the handler has to keep them equal.
    QVERIFY(f.ctx().main.AutoAddOn && f.ctx().main.MnuTitleAutoAddChecked);
    QCOMPARE(f.get("Options", "AutoAdd"), QStringLiteral("1"));
    f.st.AutoAdd = false;
    Setup::AutoAdd_Click(f.ctx(), f.st);
    QVERIFY(!f.ctx().main.AutoAddOn && !f.ctx().main.MnuTitleAutoAddChecked);
    QCOMPARE(f.get("Options", "AutoAdd"), QStringLiteral("0"));

    f.st.SoundOpt = false;
    Setup::SoundOpt_Click(f.ctx(), f.st);
    QCOMPARE(f.ctx().main.SoundIconImage, 16);
    QCOMPARE(f.get("Options", "Sound"), QStringLiteral("0"));

    // Pairs a field with its handler and its key, so boxes that do nothing but store their tick
    // share one check. Such a box can be added as one more entry.
    struct Box {
        bool SetupState::*value;
        void (*handler)(Context&, SetupState&);
        const char* key;
    };
    for (const Box& b : {Box{&SetupState::AutoClockSet, &Setup::AutoClockSet_Click, "ClockSet"},
                         Box{&SetupState::AdultOpt, &Setup::AdultOpt_Click, "AdultLogin"},
                         Box{&SetupState::AutoListSet, &Setup::AutoListSet_Click, "AutoList"}}) {
        // The handler stores what the field holds, so the field has to be set before the call.
        f.st.*b.value = true;
        b.handler(f.ctx(), f.st);
        QCOMPARE(f.get("Options", QLatin1String(b.key)), QStringLiteral("1"));
        f.st.*b.value = false;
        b.handler(f.ctx(), f.st);
        QCOMPARE(f.get("Options", QLatin1String(b.key)), QStringLiteral("0"));
    }
    // Radio groups pass the chosen index as an argument instead of leaving the handler to read a
    // tick.
    Setup::TimeSync_Click(f.ctx(), f.st, 1);
    QCOMPARE(f.ctx().main.ToolbarTips[12], QStringLiteral("Synchronize Clock to eBay"));
    Setup::TimeSync_Click(f.ctx(), f.st, 0);
    QCOMPARE(f.ctx().main.ToolbarTips[12], QStringLiteral("Synchronize Clock to NIST"));
    QCOMPARE(f.get("Options", "TimeSync"), QStringLiteral("0"));
}

void TestSetupForm::timeFormat_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("picture");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Index 0 follows the locale, so the same choice gives two different results in this row and
    // the next.
    QTest::newRow("auto, en_US") << us << 0 << "h:mm:ss AM/PM";
    QTest::newRow("auto, de_DE") << de << 0 << "hh:mm:ss";
    // The forced formats are each tried with the locale that would choose the other one, so a
    // handler that went by the locale would fail.
    QTest::newRow("12 hour, de_DE") << de << 1 << "h:mm:ss AM/PM";
    QTest::newRow("24 hour, en_US") << us << 2 << "hh:mm:ss";
}

void TestSetupForm::timeFormat() {
    QFETCH(QLocale, locale);
    QFETCH(int, index);
    QFETCH(QString, picture);
    Fixture f(locale);
    Setup::optTimeFormat_Click(f.ctx(), f.st, index);
    // The choice itself is stored, so 0 stays "follow the locale" in the store, while the mode in
    // memory below is already worked out.
    QCOMPARE(f.get("Locale", "TimeFormat"), QString::number(index));
    QCOMPARE(f.ctx().items.TimeFormatStr, picture);
    // The mode is 1 for a clock with AM/PM and 2 for 24 hours. With index 0 and the US locale it
    // is 1, not 0.
    QCOMPARE(f.ctx().items.TimeFormatMode, qint16(picture.contains("AM") ? 1 : 2));
}

void TestSetupForm::soundDemo() {
    Fixture f;
    f.set("Options", "Sound", "0"); // the demo plays all the same
    Setup::PlaySndDemo_Click(f.ctx(), f.st);
    // No step has been chosen yet, so there is nothing to play.
    QVERIFY(f.t.sound.played.isEmpty());

    const QString dir = f.ctx().paths.soundsDir() + '/';
    // The files expected for each step, in playing order. A step can play two: the third, a failed
    // add, plays AddItem and then Alert. The list and the labels run in parallel, with step 1 at
    // index 0.
    const QList<QStringList> plays = {
        {"AddItem"},        {"DLComplete"},         {"AddItem", "Alert"}, {"ClockAlarm", "ClockAlarm"},
        {"Alert", "Alert"}, {"General", "General"}, {"Win", "Win"},       {"Lose", "Lose"}};
    const QStringList labels = {"Add Auction Item",
                                "Auction Item Added",
                                "Add Auction Item Failed",
                                "Alarm Clock",
                                "Bid Alert",
                                "Message Alert",
                                "You Win",
                                "You Lost"};
    for (int step = 1; step <= 8; ++step) {
        Setup::SndDemo_Click(f.ctx(), f.st);
        QCOMPARE(f.st.SndDemoRef, qint16(step));
        QCOMPARE(f.st.SndDemoCaption, QStringLiteral("Next"));
        QVERIFY(f.st.frameSndDemoVisible);
        QCOMPARE(f.st.labelSndDemo, labels[step - 1]);
        // Empties the record, so that the comparison sees this step's files alone.
        f.t.sound.played.clear();
        Setup::PlaySndDemo_Click(f.ctx(), f.st);
        QStringList want;
        for (const QString& s : plays[step - 1])
            want << dir + s + ".wav";
        QCOMPARE(f.t.sound.played, want);
    }
    // The ninth click goes past the last sound and puts the demo back to its first look instead of
    // playing on.
    Setup::SndDemo_Click(f.ctx(), f.st);
    QCOMPARE(f.st.SndDemoCaption, QStringLiteral("Demo"));
    QVERIFY(!f.st.frameSndDemoVisible);
    QVERIFY(f.st.SndDemoAct);
    Setup::SndDemo_Click(f.ctx(), f.st);
    // The click after that starts the round again at step 1, so the step number must not go on
    // from 8.
    QCOMPARE(f.st.SndDemoRef, qint16(1));
    QCOMPARE(f.st.labelSndDemo, labels[0]);
}

// ---- Colours ----

namespace {
// One item in the grid whose bid is set: its row shows BidSetColor. The locale values are read
// as at start-up, so that its high bid reads.
void addBidSetItem(Fixture& f) {
    General::LoadLocaleValues(f.ctx());
    AuctionItem a;
    a.ItemNum = "1001";
    a.Title = "Lamp";
    // One hour ahead of the test's clock (3600 times 1000 ms), so the auction is still running
    // when the grid is built.
    a.EndTime = General::FormatItemEndTime(f.ctx(), f.t.clock.nowUtcMs() + 3600'000);
    a.NumBids = "1";
    a.HighBid = "US 5.00";
    a.HighBidder = "other";
    a.MaxBid = "10.00";
    a.BidUser = "amy";
    a.ChangeFlags = "0";
    a.Category = "General";
    f.ctx().items.AucItems.append(a);
    // The count is kept apart from the list and has to be set along with it.
    f.ctx().items.ItemCount = 1;
    // Comes last, because the row is built from the item and the count set above.
    Load_ItemGrid(f.ctx());
}
} // namespace

void TestSetupForm::colourCancelChangesNothing() {
    Fixture f;
    addBidSetItem(f);
    Setup::Form_Load(f.ctx(), f.st);
    // Cell 1, 1 belongs to the one item in the grid, so its colour tells whether the grid was
    // rebuilt with another BidSetColor.
    const auto before = f.ctx().main.ItemGrid.backColor(1, 1);
    // An empty answer stands for a cancelled colour dialog.
    f.t.dialogs.colors << std::nullopt;
    Setup::ColorSample_Click(f.ctx(), f.st, 0);
    // The dialog is opened with the sample's present colour as its starting point.
    QCOMPARE(f.t.dialogs.colorAsked, QList<quint32>{65535u});
    QCOMPARE(f.get("Options", "ColorBid"), kMissing);
    QCOMPARE(f.ctx().settings.BidSetColor, 65535u);
    QCOMPARE(f.st.ColorSample[0], 65535u);
    QCOMPARE(f.ctx().main.ItemGrid.backColor(1, 1), before);
    // The dialog leaves the top so the colour dialog can come in front of it.
    QVERIFY(f.t.window.calls.contains(qMakePair(f.st.Hwnd, 0)));
}

void TestSetupForm::colourChoiceWritesAndRebuilds() {
    Fixture f;
    addBidSetItem(f);
    Setup::Form_Load(f.ctx(), f.st);
    // One answer for each of the three sample clicks below, used in this order.
    f.t.dialogs.colors << 0x123456u << 0x00ABCDu << 65535u;
    Setup::ColorSample_Click(f.ctx(), f.st, 0);
    QCOMPARE(f.get("Options", "ColorBid"), QString::number(0x123456));
    QCOMPARE(f.ctx().settings.BidSetColor, 0x123456u);
    QCOMPARE(f.st.ColorSample[0], 0x123456u);
    // The new colour must be on the grid as soon as the handler returns, so it rebuilds the rows
    // itself.
    QCOMPARE(f.ctx().main.ItemGrid.backColor(1, 1), std::optional<quint32>(0x123456u));

    // Sample 5 colours the background of the grid and not the rows of a bid state, so it is
    // checked through gridBackColor.
    Setup::ColorSample_Click(f.ctx(), f.st, 5);
    QCOMPARE(f.ctx().settings.GridColor, 0x00ABCDu);
    QCOMPARE(f.ctx().main.ItemGrid.gridBackColor(), 0x00ABCDu);

    // The colour a sample already has is written again.
    f.set("Options", "ColorBid", "1");
    // The store says 1 while the sample already shows 65535, the very colour chosen next. A
    // handler that skipped equal colours would leave the 1 in place.
    f.st.ColorSample[0] = 65535;
    Setup::ColorSample_Click(f.ctx(), f.st, 0);
    QCOMPARE(f.get("Options", "ColorBid"), QStringLiteral("65535"));
}

void TestSetupForm::defaultColours() {
    Fixture f;
    addBidSetItem(f);
    // 7 is none of the defaults, so a key, sample or colour that SetDefColor_Click passes over
    // would still show it.
    for (const char* key : {"ColorBid", "ColorIntel", "ColorVal", "ColorHiBid", "ColorOutBid", "ColorGrid"})
        f.set("Options", QLatin1String(key), "7");
    Setup::Form_Load(f.ctx(), f.st);
    QCOMPARE(f.ctx().settings.BidSetColor, 7u);
    QCOMPARE(f.st.ColorSample[0], 7u);
    Setup::SetDefColor_Click(f.ctx(), f.st);
    QCOMPARE(f.get("Options", "ColorBid"), QStringLiteral("65535"));
    QCOMPARE(f.get("Options", "ColorIntel"), QStringLiteral("16776960"));
    QCOMPARE(f.get("Options", "ColorVal"), QStringLiteral("33023"));
    QCOMPARE(f.get("Options", "ColorHiBid"), QStringLiteral("65280"));
    QCOMPARE(f.get("Options", "ColorOutBid"), QStringLiteral("255"));
    QCOMPARE(f.get("Options", "ColorGrid"), QStringLiteral("16777215"));
    QCOMPARE(f.st.ColorSample, (std::array<quint32, 6>{65535, 16776960, 33023, 65280, 255, 16777215}));
    QCOMPARE(f.ctx().settings.OutBidColor, 255u);
    QCOMPARE(f.ctx().main.ItemGrid.gridBackColor(), 16777215u);
    // The row was drawn as a bid row, so its return to 65535 shows that the grid was rebuilt after
    // the colours were reset.
    QCOMPARE(f.ctx().main.ItemGrid.backColor(1, 1), std::optional<quint32>(65535u));
}

// ---- Auto Update ----

void TestSetupForm::periodBoxes_data() {
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    // Names the box that loses the focus, because that one alone is checked.
    QTest::addColumn<QString>("leave"); // "hour" or "min"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<int>("countdown");
    // 1 hour and 30 minutes make 90 minutes, stored as they are, and the countdown takes them as
    // 5400 seconds.
    QTest::newRow("1 h 30 min") << "1"
                                << "30"
                                << "min"
                                << ""
                                << "90" << 5400;
    // After a refusal nothing is stored and the countdown keeps the 77 set by the test.
    QTest::newRow("25 h") << "25"
                          << "0"
                          << "hour"
                          << "Error: Auto Update Hour Time Range is 0-24 Hours"
                          << "<missing>" << 77;
    // Both boxes at their upper limit. The limits hold for each box and not for the sum, so 24 *
    // 60 + 59 = 1499 minutes is accepted, which is 89940 seconds.
    QTest::newRow("24 h 59 min") << "24"
                                 << "59"
                                 << "hour"
                                 << ""
                                 << "1499" << 89940;
    QTest::newRow("letter") << "1"
                            << "a"
                            << "min"
                            << "Not Valid Auto Update Minute Entry"
                            << "<missing>" << 77;
    // Fractions count: half a minute is stored as 0.5 and runs as 30 seconds.
    QTest::newRow(".5 min") << "0"
                            << ".5"
                            << "min"
                            << ""
                            << "0.5" << 30;
    // A comma is taken as the decimal sign even with the US locale of the fixture, and the store
    // gets a point: 1.5 minutes, 90 seconds.
    QTest::newRow("comma") << "0"
                           << "1,5"
                           << "min"
                           << ""
                           << "1.5" << 90;
    QTest::newRow("-1 h") << "-1"
                          << "0"
                          << "hour"
                          << "Error: Auto Update Hour Time Range is 0-24 Hours"
                          << "<missing>" << 77;
    // An empty box is not read as 0. It is refused as no number, with a different message from the
    // one for a wrong range.
    QTest::newRow("empty hour box") << ""
                                    << "5"
                                    << "hour"
                                    << "Not Valid Auto Update Hour Entry"
                                    << "<missing>" << 77;
    QTest::newRow("60 min") << "0"
                            << "60"
                            << "min"
                            << "Error: Auto Update Minute Time Range is 0-59 Minutes"
                            << "<missing>" << 77;
    // Leading blanks and a plus sign are accepted, so this reads as 2 hours: 120 minutes, 7200
    // seconds.
    QTest::newRow("blanks and sign") << " +2"
                                     << "0"
                                     << "hour"
                                     << ""
                                     << "120" << 7200;
    QTest::newRow("two separators") << "1.."
                                    << "0"
                                    << "hour"
                                    << "Not Valid Auto Update Hour Entry"
                                    << "<missing>" << 77;
    // The minutes hold no number but are not the box being left, so there is no message and they
    // count as 0.
    QTest::newRow("other box not checked again") << "2"
                                                 << "x"
                                                 << "hour"
                                                 << ""
                                                 << "120" << 7200;
    // Zero is a valid period and is stored. The countdown then stands at 0, and a later test shows
    // what the next tick makes of that.
    QTest::newRow("0 h 0 min") << "0"
                               << "0"
                               << "min"
                               << ""
                               << "0" << 0;
}

void TestSetupForm::periodBoxes() {
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, leave);
    QFETCH(QString, message);
    QFETCH(QString, refresh);
    QFETCH(int, countdown);
    Fixture f;
    // A value that none of the periods gives, so an untouched countdown can be told from a newly
    // set one.
    f.ctx().main.UpdateCountdown = 77;
    f.st.AUOTimeHourbox = hours;
    f.st.AUOTimeMinbox = minutes;
    const bool hour = leave == u"hour";
    const bool ok =
        hour ? Setup::AUOTimeHourbox_LostFocus(f.ctx(), f.st) : Setup::AUOTimeMinBox_LostFocus(f.ctx(), f.st);
    // The result tells the caller whether the entry was accepted. The dialog's test shows the
    // focus going back to a refused box.
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(f.get("Options", "Refresh"), refresh);
    QCOMPARE(f.ctx().main.UpdateCountdown, countdown);
    if (message.isEmpty()) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
    } else {
        QCOMPARE(f.texts(), QStringList{message});
        QVERIFY(f.t.dialogs.messages.first().systemModal);
        QCOMPARE(f.t.dialogs.messages.first().buttons, Dialogs::Buttons::Ok);
        // The refused box is reset to 0, so leaving it a second time does not bring the message up
        // again.
        QCOMPARE(hour ? f.st.AUOTimeHourbox : f.st.AUOTimeMinbox, QStringLiteral("0"));
    }
}

void TestSetupForm::updateAllTooltip_data() {
    QTest::addColumn<QStringList>("clicks"); // "AUO n" / "AUMO n", in order
    QTest::addColumn<QStringList>("tips");
    // The tooltip depends on both groups. Scope 2 reads "Update All" while AUMO is 0 and names the
    // selected item only once AUMO is 1, so a click in either group must work the text out anew.
    QTest::newRow("selected item under all items")
        << QStringList{"AUMO 0", "AUO 2", "AUMO 1"}
        << QStringList{"Update All Auction Items", "Update All Auction Items",
                       "Update Selected Auction Item"};
    // With AUMO at 1, scopes 1 and 0 keep their own texts and scope 2 names the selected item.
    // Setting AUMO back to 0 turns that into "Update All" again.
    QTest::newRow("follow, then the scopes")
        << QStringList{"AUMO 1", "AUO 1", "AUO 0", "AUO 2", "AUMO 0"}
        << QStringList{"Update All Auction Items", "Update All Current Category Items",
                       "Update All Auction Items", "Update Selected Auction Item",
                       "Update All Auction Items"};
}

void TestSetupForm::updateAllTooltip() {
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, tips);
    // One fixture serves the whole sequence, since each text depends on the choices left in the
    // state by the clicks before.
    Fixture f;
    for (int i = 0; i < clicks.size(); ++i) {
        // Splits "AUO 2" into the group and the index within it.
        const QStringList parts = clicks[i].split(' ');
        const int index = parts[1].toInt();
        if (parts[0] == u"AUO")
            Setup::AUO_Click(f.ctx(), f.st, index);
        else
            Setup::AUMO_Click(f.ctx(), f.st, index);
        QCOMPARE(f.ctx().main.ToolbarTips[3], tips[i]);
    }
}

void TestSetupForm::newPeriodRestartsTheCountdown() {
    Fixture f;
    DisplayTime::openTimer(f.ctx());
    // The running period and the rest of its countdown are set to values unlike the new ones, so
    // the test can see which of the two changes.
    f.ctx().main.UpdateMinutes = 60;
    f.ctx().main.UpdateCountdown = 3000;
    f.st.AUOTimeHourbox = "0";
    f.st.AUOTimeMinbox = "2";
    QVERIFY(Setup::AUOTimeMinBox_LostFocus(f.ctx(), f.st));
    // 2 minutes give 120 seconds at once, in place of the 3000 that were left.
    QCOMPARE(f.ctx().main.UpdateCountdown, 120);
    // Moving the clock alone delivers nothing. The timer's tick runs when the events are
    // processed, and one second takes one off the countdown.
    f.t.clock.advance(1000);
    f.t.pump.processEvents();
    QCOMPARE(f.ctx().main.UpdateCountdown, 119);
    // The period in use is not changed here.
    QCOMPARE(f.ctx().main.UpdateMinutes, 60);
}

void TestSetupForm::periodZeroRefreshesAtTheNextTick() {
    Fixture f;
    DisplayTime::openTimer(f.ctx());
    f.ctx().main.UpdateMinutes = 60;
    f.ctx().main.UpdateCountdown = 3000;
    f.st.AUOTimeHourbox = "0";
    f.st.AUOTimeMinbox = "0";
    QVERIFY(Setup::AUOTimeHourbox_LostFocus(f.ctx(), f.st));
    QCOMPARE(f.ctx().main.UpdateCountdown, 0);
    // Storing a period of zero does not ask for the update by itself. The timer does so on its
    // next tick, when it finds the countdown at 0.
    QVERIFY(!f.ctx().bidding.UpdateDue);
    f.t.clock.advance(1000);
    f.t.pump.processEvents();
    QVERIFY(f.ctx().bidding.UpdateDue);
}

// ---- Country sites ----

void TestSetupForm::countrySites_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("list");
    QTest::addColumn<uint>("lcid");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("homeTitle");
    QTest::addColumn<QString>("searchTitle");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("cgi");
    QTest::addColumn<QString>("day");
    // The list text also names the row in the test output. The day word is the one argument passed
    // as a QString, because the Spanish one has a letter outside ASCII.
    auto row = [](int r, const char* list, uint lcid, const char* home, const char* ht, const char* st,
                  const char* cur, const char* cgi, const QString& day) {
        QTest::newRow(list) << r << list << lcid << home << ht << st << cur << cgi << day;
    };
    row(0, "eBay US", 1033, "https://www.ebay.com/", "eBay Home", "eBay Search", "US",
        "https://cgi.ebay.com/", "Days");
    row(1, "eBay Australia", 3081, "https://www.ebay.com.au/", "eBay Home", "eBay Search", "AU",
        "https://cgi.ebay.com.au/", "Days");
    row(2, "eBay Canada", 4105, "https://www.ebay.ca/", "eBay Home", "eBay Search", "C",
        "https://cgi.ebay.ca/", "Days");
    row(3, "eBay United Kingdom", 2057, "https://www.ebay.co.uk/", "eBay Home", "eBay Search", "GBP",
        "https://cgi.ebay.co.uk/", "Days");
    row(4, "eBay Austria", 3079, "https://www.ebay.at/", "eBay Startseite", "eBay Suchen", "EUR",
        "https://cgi.ebay.at/", "Tage");
    // Belgium has two rows, one for each language, with their own locale IDs, hosts and words, so
    // a country alone does not name a row.
    row(5, "eBay Belgium-French", 2060, "https://www.befr.ebay.be/", "eBay accueil", "eBay Rechercher", "EUR",
        "https://cgi.befr.ebay.be/", "jours");
    row(6, "eBay Belgium-Dutch", 2067, "https://www.benl.ebay.be/", "eBay Home", "eBay Zoeken", "EUR",
        "https://cgi.benl.ebay.be/", "dagen");
    row(7, "eBay France", 1036, "https://www.ebay.fr/", "eBay accueil", "eBay Rechercher", "EUR",
        "https://cgi.ebay.fr/", "jours");
    row(8, "eBay Germany", 1031, "https://www.ebay.de/", "eBay Startseite", "eBay Suchen", "EUR",
        "https://cgi.ebay.de/", "Tage");
    row(9, "eBay Italy", 1040, "https://www.ebay.it/", "eBay Home", "eBay Ricerca", "EUR",
        "https://cgi.ebay.it/", "giorni");
    row(10, "eBay Netherlands", 1043, "https://www.ebay.nl/", "eBay Home", "eBay Zoeken", "EUR",
        "https://cgi.ebay.nl/", "dagen");
    // The accented letter is given by its code point, so the expected word does not depend on the
    // encoding of the source.
    row(11, "eBay Spain", 3082, "https://www.ebay.es/", "eBay portada", "eBay Buscar", "EUR",
        "https://cgi.ebay.es/", QStringLiteral("d") + QChar(0x00ED) + QStringLiteral("as"));
    row(12, "eBay Switzerland", 2055, "https://www.ebay.ch/", "eBay Startseite", "eBay Suchen", "CHF",
        "https://cgi.ebay.ch/", "Tage");
}

void TestSetupForm::countrySites() {
    QFETCH(int, row);
    QFETCH(QString, list);
    QFETCH(uint, lcid);
    QFETCH(QString, home);
    QFETCH(QString, homeTitle);
    QFETCH(QString, searchTitle);
    QFETCH(QString, currency);
    QFETCH(QString, cgi);
    QFETCH(QString, day);
    Fixture f;
    // Drops the host addresses set for testing. Row 0 takes its addresses from the site hosts, so
    // it would otherwise not show the ones in the table.
    TestSite::forgetAll(f.ctx());
    QCOMPARE(CountrySites::listTexts().size(), 13);
    QCOMPARE(CountrySites::listTexts().at(row), list);
    // The locale ID has to lead back to the same row, so the order of the list and the lookup are
    // checked against each other.
    QCOMPARE(CountrySites::rowForLocaleId(lcid), row);
    f.st.cbSites = CountrySites::listTexts();
    f.st.cbSitesIndex = row;
    Setup::cbSites_Click(f.ctx(), f.st);
    QCOMPARE(f.get("Locale", "SiteIndex"), QString::number(row));
    QCOMPARE(f.ctx().settings.CurSiteIndex, qint16(row));
    QCOMPARE(f.get("Locale", "HomeSite"), home);
    QCOMPARE(f.get("Locale", "HomeTitle"), homeTitle);
    // The search address is the home address with a path put after it, which needs the home
    // address to end in a slash.
    QCOMPARE(f.get("Locale", "SearchURL"), home + "search/items/basicsearch.html");
    QCOMPARE(f.get("Locale", "SearchTitle"), searchTitle);
    QCOMPARE(f.get("Locale", "Currency"), currency);
    QCOMPARE(f.get("Locale", "CGI"), cgi);
    QCOMPARE(f.get("Locale", "Day"), day);
    // The value is checked in the store and again in memory, because the handler must do both for
    // the new site to count at once.
    QCOMPARE(f.ctx().items.DayWord, day);
    QCOMPARE(f.ctx().items.CurrencyPrefix, currency);
    QCOMPARE(f.ctx().main.ToolbarTips[6], homeTitle);
    QCOMPARE(f.ctx().main.ToolbarTips[7], searchTitle);
}

void TestSetupForm::germanyInMemory() {
    Fixture f;
    qint16 row = 8;
    // Calls the shared function directly, without a form, to show that it alone brings the words
    // and tooltips in memory up to date.
    General::SetEBaySite(f.ctx(), row);
    QCOMPARE(f.ctx().items.CurrencyPrefix, QStringLiteral("EUR"));
    QCOMPARE(f.ctx().items.DayWord, QStringLiteral("Tage"));
    QCOMPARE(f.ctx().main.ToolbarTips[6], QStringLiteral("eBay Startseite"));
    QCOMPARE(f.ctx().main.ToolbarTips[7], QStringLiteral("eBay Suchen"));
}

void TestSetupForm::indexOutsideTheTableWritesNothing() {
    Fixture f;
    f.set("Locale", "Currency", "GBP");
    f.ctx().items.CurrencyPrefix = "XX";
    // The table has rows 0 to 12, so 13 is the first index past its end.
    qint16 row = 13;
    General::SetEBaySite(f.ctx(), row);
    QCOMPARE(f.get("Locale", "HomeSite"), kMissing);
    QCOMPARE(f.get("Locale", "Day"), kMissing);
    // The reading steps still run, with their defaults.
    QCOMPARE(f.ctx().items.CurrencyPrefix, QStringLiteral("GBP"));
    // The default for an absent day word is "Day", not the "Days" that row 0 would have stored.
    // This shows that no row was applied.
    QCOMPARE(f.ctx().items.DayWord, QStringLiteral("Day"));
    QCOMPARE(f.ctx().main.ToolbarTips[6], QStringLiteral("eBay Home"));
}

void TestSetupForm::rowZeroFollowsTheSiteHosts() {
    Fixture f;
    // One address is given without a closing slash and the other with it. Both must be stored with
    // exactly one, as the search address is built by adding to the first.
    SiteHosts::setAddress(f.ctx(), SiteHost::Home, "http://127.0.0.1:4567");
    SiteHosts::setAddress(f.ctx(), SiteHost::ItemPage, "http://127.0.0.1:4568/");
    qint16 row = 0;
    General::SetEBaySite(f.ctx(), row);
    QCOMPARE(f.get("Locale", "HomeSite"), QStringLiteral("http://127.0.0.1:4567/"));
    QCOMPARE(f.get("Locale", "SearchURL"),
             QStringLiteral("http://127.0.0.1:4567/search/items/basicsearch.html"));
    QCOMPARE(f.get("Locale", "CGI"), QStringLiteral("http://127.0.0.1:4568/"));
}

// ---- Help ----

void TestSetupForm::helpOpensANewOfflineWindowOnItsOwnSink_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("Users") << 1 << "ID";
    QTest::newRow("Connections") << 2 << "AD";
    QTest::newRow("Auto Update") << 3 << "AU";
    QTest::newRow("Options") << 4 << "OP";
}

void TestSetupForm::helpOpensANewOfflineWindowOnItsOwnSink() {
    QFETCH(int, tab);
    QFETCH(QString, anchor);
    Fixture f;
    // The help page depends on the tab in front, so the tab is chosen first.
    Setup::TabStrip1_Click(f.ctx(), f.st, tab);
    // A handle easy to recognise, so the window call made on behalf of this form can be found in
    // the record.
    f.st.Hwnd = 42;
    Setup::SetupHelp_Click(f.ctx(), f.st);
    // Pressed twice to show that a second window opens instead of the first being used again.
    Setup::SetupHelp_Click(f.ctx(), f.st);
    const QString target = f.ctx().paths.helpDir() + "/TQIIHelp.Htm#" + anchor;
    QCOMPARE(f.t.browser.opened.size(), 2);
    QCOMPARE(f.t.browser.opened.first(), qMakePair(target, BrowserPort::Offline::On));
    QVERIFY(f.ctx().settings.HelpBrowserSink);
    // Both windows report to the same sink, which the settings part of the context holds. It has
    // to be made once and kept, not replaced by the second click.
    QCOMPARE(f.t.browser.sinks, (QList<IEEvents*>{f.ctx().settings.HelpBrowserSink.get(),
                                                  f.ctx().settings.HelpBrowserSink.get()}));
    QCOMPARE(f.t.browser.raised, (QList<bool>{true, true}));
    // The sink for item pages must stay unset: help windows do not share it.
    QVERIFY(!f.ctx().main.ItemBrowserSink);
    QVERIFY(f.t.window.calls.contains(qMakePair(WindowHandle(42), 0)));

    // During a connection test Help opens nothing and ends the test, as Done does.
    f.st.Conn.RasTestmode = true;
    Setup::SetupHelp_Click(f.ctx(), f.st);
    // Still two windows, so this press was used up by ending the test.
    QCOMPARE(f.t.browser.opened.size(), 2);
    QVERIFY(!f.st.Conn.RasTestmode);
    QCOMPARE(f.st.Conn.txtTestResults, QStringLiteral("Test Cancelled..............\r\n"));
    f.st.Conn.RasTestmode = true;
    // Done is refused while the test runs: the handler returns false, so the dialog stays open,
    // and it brings tab 2, Connections, to the front.
    QVERIFY(!Setup::OK_Click(f.ctx(), f.st));
    QCOMPARE(f.st.Tab, 2);
}

// The form's logic runs without widgets, so a core application is enough. A test that creates a
// widget does not belong in this program.
QTEST_GUILESS_MAIN(TestSetupForm)
#include "tst_setupform.moc"
