// The login gate: its logic on a test context, and the real window driven by keys and clicks.
#include "Settings.h"
#include "TestContext.h"
#include "settings/LoginGate.h"
#include "settings/ui/LoginDialog.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Tests the gate at two levels over the same three stored users. The logic tests act as the window
// would: they call Form_Load, set the selected index or the typed text in a LoginState, then call
// the matching handler, and they fire the timer by hand. The window tests drive a LoginDialog with
// keys and clicks and wait for it to hide. Both read the outcome from the shared context: the
// current user, the stored LastUser, the recorded messages and the ended flag.
const QString kMissing = QStringLiteral("<missing>");
// Stored in place of a protected password for the "unreadable" row, where a password that cannot
// be read back must not count as an empty one.
const QString kUnreadable =
    QStringLiteral("{DP}00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF0011");

// LastUser is deliberately not stored here, so a value found later was written by the gate. amy
// and Cid need a password, bob does not, and the list shows them at indexes 0, 1 and 2.
struct Fixture {
    Fixture() {
        add("amy", "amypw", "1");
        add("bob", "bobpw", "0");
        add("Cid", "cidpw", "1");
        t.ctx.settings.CurrentUser = "amy";
    }
    void add(const QString& id, const QString& pass, const QString& login) {
        General::StoreUserPass(t.ctx, id, pass);
        WriteSetting(t.ctx, kAppName, "LogIn", id, login);
    }
    QString lastUser() { return ReadSetting(t.ctx, kAppName, "Options", "LastUser", kMissing); }
    TestContext t;
    LoginState st;
};
} // namespace

class TestLoginGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadSelectsTheCurrentUserInExactCase_data();
    void loadSelectsTheCurrentUserInExactCase();
    void userWithoutPasswordPassesByTheTimer();
    void password_data();
    void password();
    void exitEndsTheProgramWritingNothing();
    void windowTakesThePassword();
    void refusedPasswordIsRetypedInItsBox();
    void windowClosesByItselfForAUserWithoutPassword();
    void windowExit();
};

void TestLoginGate::loadSelectsTheCurrentUserInExactCase_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("index");
    QTest::newRow("amy") << "amy" << 0;
    QTest::newRow("Cid") << "Cid" << 2;
    // Differs from the stored "Cid" only in case, so nothing is selected and the index is -1
    // rather than 2.
    QTest::newRow("cid") << "cid" << -1;
}

void TestLoginGate::loadSelectsTheCurrentUserInExactCase() {
    QFETCH(QString, current);
    QFETCH(int, index);
    Fixture f;
    f.t.ctx.settings.CurrentUser = current;
    Login::Form_Load(f.t.ctx, f.st);
    QCOMPARE(f.st.UserListbox, (QStringList{"amy", "bob", "Cid"}));
    QCOMPARE(f.st.UserListIndex, index);
    QVERIFY(!f.st.Timer1Enabled && !f.st.Closed);
    QCOMPARE(Login::Caption(), QStringLiteral("Tessaly Quillon II Login"));
}

void TestLoginGate::userWithoutPasswordPassesByTheTimer() {
    Fixture f;
    Login::Form_Load(f.t.ctx, f.st);
    // Setting the index only mimics the selection; the click handler must follow for the gate to
    // act on it.
    f.st.UserListIndex = 1;
    Login::UserListbox_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.ctx.settings.CurrentUser, QStringLiteral("bob"));
    QCOMPARE(f.lastUser(), QStringLiteral("bob"));
    // The click stores bob as the last user and arms the timer but leaves the gate open; closing
    // is left to the timer handler.
    QVERIFY(f.st.Timer1Enabled);
    QVERIFY(!f.st.Closed);
    Login::Timer1_Timer(f.t.ctx, f.st);
    QVERIFY(f.st.Closed && !f.st.Timer1Enabled);
}

void TestLoginGate::password_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("stored"); // "right", "unreadable", "empty"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << "amy"
                           << "right"
                           << "amypw" << true;
    QTest::newRow("wrong case") << "amy"
                                << "right"
                                << "AMYPW" << false;
    QTest::newRow("empty box") << "amy"
                               << "right"
                               << "" << false;
    // The typed text is a valid password, but amy's: the check is against the selected user.
    QTest::newRow("another user's") << "Cid"
                                    << "right"
                                    << "amypw" << false;
    QTest::newRow("unreadable, empty box") << "amy"
                                           << "unreadable"
                                           << "" << false;
    QTest::newRow("nothing stored, empty box") << "amy"
                                               << "empty"
                                               << "" << false;
}

void TestLoginGate::password() {
    QFETCH(QString, user);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    Fixture f;
    // These replace the entry the fixture stored. "right" matches neither line and keeps the real
    // password.
    if (stored == u"unreadable") WriteSetting(f.t.ctx, kAppName, "Users", user, kUnreadable);
    if (stored == u"empty") WriteSetting(f.t.ctx, kAppName, "Users", user, "");
    Login::Form_Load(f.t.ctx, f.st);
    f.st.UserListIndex = int(f.st.UserListbox.indexOf(user));
    Login::UserListbox_Click(f.t.ctx, f.st);
    // Whatever state the password is in, a LogIn value of 1 keeps the gate from passing by itself;
    // an empty or unreadable entry does not arm the timer.
    QVERIFY(!f.st.Timer1Enabled);
    f.st.UsersPassBox = typed;
    Login::LoginCmd_Click(f.t.ctx, f.st);
    QCOMPARE(f.st.Closed, opens);
    if (opens) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QCOMPARE(f.lastUser(), user);
        return;
    }
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(m.text, QStringLiteral("Invalid Password!"));
    QCOMPARE(m.title, QStringLiteral("Invalid Password"));
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    QVERIFY(m.systemModal);
    QCOMPARE(f.st.UsersPassBox, typed);
    // For a user with a password LastUser is written by a successful login, not by the selection,
    // unlike bob's case above. A refused attempt therefore leaves it missing.
    QCOMPARE(f.lastUser(), kMissing);
    // As often as the user likes.
    Login::LoginCmd_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 2);
}

void TestLoginGate::exitEndsTheProgramWritingNothing() {
    Fixture f;
    Login::Form_Load(f.t.ctx, f.st);
    // Exit closes the gate just as a login does, so ProgramEnded is what tells the caller not to
    // go on.
    Login::ExitCmd_Click(f.t.ctx, f.st);
    QVERIFY(f.st.Closed);
    QVERIFY(f.t.ctx.main.ProgramEnded);
    QCOMPARE(f.lastUser(), kMissing);
}

void TestLoginGate::windowTakesThePassword() {
    Fixture f;
    LoginDialog gate(f.t.ctx);
    QCOMPARE(gate.windowTitle(), QStringLiteral("Tessaly Quillon II Login"));
    QVERIFY(!gate.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(gate.userList()->currentText(), QStringLiteral("amy"));
    QVERIFY(gate.passBox()->text().isEmpty());
    QCOMPARE(gate.passBox()->echoMode(), QLineEdit::Password);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    gate.passBox()->setFocus();
    QTest::keyClicks(gate.passBox(), QStringLiteral("nope"));
    QTest::mouseClick(gate.loginButton(), Qt::LeftButton);
    // The message goes to the test context's recorder, so no real box opens and blocks the test
    // here.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY(gate.isVisible());
    QCOMPARE(gate.passBox()->text(), QStringLiteral("nope"));
    // Cleared by hand so that this test does not depend on the refused text being selected; that
    // is checked in refusedPasswordIsRetypedInItsBox.
    gate.passBox()->clear();
    QTest::keyClicks(gate.passBox(), QStringLiteral("amypw"));
    QTest::keyClick(gate.passBox(), Qt::Key_Return);
    QTRY_VERIFY(!gate.isVisible());
    QCOMPARE(gate.result(), int(QDialog::Accepted));
    QCOMPARE(f.lastUser(), QStringLiteral("amy"));
    QVERIFY(!f.t.ctx.main.ProgramEnded);
}

// After "Invalid Password!" the focus is back in the password box with the refused text
// selected, whatever the click left it on: the retyped password replaces it.
void TestLoginGate::refusedPasswordIsRetypedInItsBox() {
    Fixture f;
    LoginDialog gate(f.t.ctx);
    gate.show();
    // Waits for an active window, not merely an exposed one, because the focus checks below need
    // QApplication to have a focus widget.
    QVERIFY(QTest::qWaitForWindowActive(&gate));
    gate.passBox()->setFocus();
    QTest::keyClicks(gate.passBox(), QStringLiteral("nope"));
    // Whether a click moves the focus to a button differs by platform and style, so the focus is
    // moved there explicitly to make the return to the box observable.
    gate.loginButton()->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(gate.loginButton(), Qt::LeftButton);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(gate.focusWidget(), gate.passBox());
    QCOMPARE(gate.passBox()->selectedText(), QStringLiteral("nope"));
    // Keys go to whatever has the focus, as a person's would. Sending them to passBox() directly
    // would hide a focus left on the button.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("amypw"));
    QCOMPARE(gate.passBox()->text(), QStringLiteral("amypw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!gate.isVisible());
    QCOMPARE(gate.result(), int(QDialog::Accepted));
}

void TestLoginGate::windowClosesByItselfForAUserWithoutPassword() {
    Fixture f;
    LoginDialog gate(f.t.ctx);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    gate.userList()->setFocus();
    // Moves the selection from index 0 to 1. No button is pressed: the selection alone has to lead
    // to the gate closing, a little later by its timer, hence the waiting check.
    QTest::keyClick(gate.userList(), Qt::Key_Down); // amy -> bob
    QTRY_VERIFY(!gate.isVisible());
    QCOMPARE(f.t.ctx.settings.CurrentUser, QStringLiteral("bob"));
    QCOMPARE(f.lastUser(), QStringLiteral("bob"));
}

void TestLoginGate::windowExit() {
    Fixture f;
    LoginDialog gate(f.t.ctx);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    // Esc does not pass the gate.
    QTest::keyClick(&gate, Qt::Key_Escape);
    // QDialog by default rejects and hides on Esc, so the gate has to handle the key itself to
    // stay open.
    QVERIFY(gate.isVisible());
    QTest::mouseClick(gate.exitButton(), Qt::LeftButton);
    QTRY_VERIFY(!gate.isVisible());
    QVERIFY(f.t.ctx.main.ProgramEnded);
}

QTEST_MAIN(TestLoginGate)
#include "tst_logingate.moc"
