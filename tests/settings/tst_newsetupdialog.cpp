// The first-run wizard's window, driven by clicks and keys on its widgets.
#include "FakeDialUp.h"
#include "Settings.h"
#include "TestContext.h"
#include "settings/ui/NewSetupDialog.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

namespace {
// Shows the setup dialog on a faked context, sends click and key events to its widgets, and checks
// the page index, the button states, the messages raised and the settings stored. Each test builds
// its own Fixture and then the dialog on that fixture's context. An answer to a question has to be
// queued before the click or key that asks it. Tests that send keys to whichever widget has the
// focus first wait for the window to be active, because no widget has the focus before that; the
// others wait only until it is exposed.
const QString kMissing = QStringLiteral("<missing>");

// The dial-up fake is built from the context's pump, so t has to be declared before dial. The
// constructor body runs after both members exist, which makes the pointer stored there valid, and
// a dialog declared after the fixture is destroyed before either.
struct Fixture {
    Fixture() { t.ctx.ports.dialUp = &dial; }
    TestContext t;
    FakeDialUp dial{t.pump};
    QString get(const char* section, const QString& key) {
        // An absent key comes back as kMissing, so a test can tell a setting never written from
        // one stored empty.
        return ReadSetting(t.ctx, kAppName, QLatin1String(section), key, kMissing);
    }
};

// Selecting all first makes the typed text replace what the box held: "px" followed by "pw" leaves
// "pw", not "pxpw". An empty text sends no keys and leaves the old contents.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

QStringList labelTexts(QWidget* page) {
    QStringList out;
    for (QLabel* l : page->findChildren<QLabel*>())
        out << l->text();
    return out;
}
} // namespace

class TestNewSetupDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheIntroduction();
    void throughTheWizardByClicksAndKeys();
    // Qt Test runs a slot ending in _data to fill the table for the slot of the same name without
    // the ending, so the two have to be renamed together.
    void finishOnTheFirstPageAsksFirst_data();
    void finishOnTheFirstPageAsksFirst();
    void escapeIsFinishThenExit();
    void typingGoesToEachPagesFirstField();
    void enterGoesOnFromEachPage_data();
    void enterGoesOnFromEachPage();
};

void TestNewSetupDialog::opensOnTheIntroduction() {
    Fixture f;
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Tessaly Quillon II New Installation Setup"));
    QVERIFY(d.isModal());
    QVERIFY(d.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(d.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(d.pages()->count(), 5);
    QCOMPARE(d.pages()->currentIndex(), 0);
    QVERIFY(!d.backButton()->isEnabled());
    QVERIFY(d.nextButton()->isEnabled());
    QVERIFY(d.gettingStartedButton()->isHidden());
    QCOMPARE(d.finishButton()->text(), QStringLiteral("Finish"));
    // Every page shows its whole text; the line ends of the last one as line breaks.
    for (int i = 0; i < 5; ++i) {
        QString text = NewSetup::PageText(i);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // contains on a string list matches whole entries, so one label has to hold exactly the
        // page's text. The message carries the page index, which a failure in the loop would
        // otherwise not show.
        QVERIFY2(labelTexts(d.pages()->widget(i)).contains(text), qPrintable(QString::number(i)));
    }
    QVERIFY(labelTexts(d.pages()->widget(1)).contains(QStringLiteral("eBay User Password:")));
    QCOMPARE(d.connectionOption(1)->text(),
             QStringLiteral("I Use a Dial-Up Type Connection and Connect Using Internet Explorer"));
    QVERIFY(d.connectionOption(0)->isChecked());
    QVERIFY(!d.entryList()->isEnabled());
    QCOMPARE(d.passBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(d.confirmBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(d.pages()->widget(3)->findChild<QLabel*>("labCountry")->text(),
             QStringLiteral("eBay United States"));
}

void TestNewSetupDialog::throughTheWizardByClicksAndKeys() {
    Fixture f;
    f.dial.phoneBook["Mobile"] = {"web", "secret", "", "*99#"};
    f.dial.phoneBook["Office"] = {"", "", "", ""};
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    QTest::mouseClick(d.nextButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 1);
    QVERIFY(d.backButton()->isEnabled());
    type(d.userBox(), "amy");
    type(d.passBox(), "pw");
    type(d.confirmBox(), "px");
    QTest::mouseClick(d.nextButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 1);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             QStringLiteral("Confirmation Password Doesn't Match Users Password"));
    type(d.confirmBox(), "pw");
    d.reqPassword()->setFocus();
    QTest::keyClick(d.reqPassword(), Qt::Key_Space);
    QVERIFY(d.reqPassword()->isChecked());
    QTest::mouseClick(d.nextButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 2);

    // The third option fills the list and stores the selected entry; a key picks another.
    QTest::mouseClick(d.connectionOption(2), Qt::LeftButton);
    QVERIFY(d.entryList()->isEnabled());
    QCOMPARE(d.entryList()->count(), 2);
    QCOMPARE(d.entryList()->itemText(1), QStringLiteral("?? - Office"));
    QCOMPARE(d.entryList()->currentIndex(), 0);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));
    d.entryList()->setFocus();
    QTest::keyClick(d.entryList(), Qt::Key_Down);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Office"));
    QCOMPARE(f.get("DUN", "Conidx"), QStringLiteral("1"));
    QTest::keyClick(d.entryList(), Qt::Key_Up);
    QCOMPARE(f.get("DUN", "ConName"), QStringLiteral("Mobile"));

    QTest::mouseClick(d.nextButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 3);
    QVERIFY(!d.nextButton()->isEnabled());
    QTest::mouseClick(d.finishButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 4);
    QCOMPARE(d.finishButton()->text(), QStringLiteral("Exit"));
    QVERIFY(d.gettingStartedButton()->isVisible());
    QVERIFY(d.backButton()->isHidden() && d.nextButton()->isHidden());
    // The stored number is not the option's index: option 2, chosen here, is stored as 1, while
    // option 0, left as it was in other tests, is stored as 2.
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("1"));
    QCOMPARE(f.get("LogIn", "amy"), QStringLiteral("1"));
    QCOMPARE(General::ReadStoredPass(f.t.ctx, "amy").text, QStringLiteral("pw"));
    // Still the one message about the passwords, so Finish on page 3 asked nothing, unlike Finish
    // on page 0.
    QCOMPARE(f.t.dialogs.messages.size(), 1);

    QTest::mouseClick(d.gettingStartedButton(), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(f.t.ctx.main.ShowGettingStarted);
}

void TestNewSetupDialog::finishOnTheFirstPageAsksFirst_data() {
    // QFETCH finds a column by the name of its variable, so this string has to stay the same as
    // the variable in the test.
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("No") << Dialogs::Answer::No;
    QTest::newRow("Yes, then Exit") << Dialogs::Answer::Yes;
}

void TestNewSetupDialog::finishOnTheFirstPageAsksFirst() {
    QFETCH(Dialogs::Answer, answer);
    Fixture f;
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The question is asked and answered inside the click, so the answer has to be waiting before
    // it.
    f.t.dialogs.answers << answer;
    QTest::mouseClick(d.finishButton(), Qt::LeftButton);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Setup Error"));
    if (answer == Dialogs::Answer::No) {
        QCOMPARE(d.pages()->currentIndex(), 0);
        QVERIFY(d.isVisible());
        QCOMPARE(f.get("Options", "AutoDialType"), kMissing);
        return;
    }
    QCOMPARE(d.pages()->currentIndex(), 4);
    // Yes jumps from page 0 to 4 and still stores a connection type, the one for option 0, which
    // was checked from the start.
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("2"));
    QTest::mouseClick(d.finishButton(), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QVERIFY(!f.t.ctx.main.ShowGettingStarted);
}

// Esc is the wizard's way out on each page: Finish, which asks first, then Exit. While an
// automatic dial-up runs it cancels the dial instead. The window manager's close does nothing.
void TestNewSetupDialog::escapeIsFinishThenExit() {
    Fixture f;
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.close();
    QVERIFY(d.isVisible());
    // Pressed at once, where the keyboard is.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target && target->window() == &d);
    // With the flag set, Escape turns into a cancel request: DialCancel goes up and no question is
    // asked, so no answer is queued yet.
    f.t.ctx.connection.AutoDialBusy = true;
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(f.t.ctx.connection.DialCancel);
    QVERIFY(f.t.dialogs.messages.isEmpty());
    f.t.ctx.connection.AutoDialBusy = false;
    f.t.dialogs.answers << Dialogs::Answer::Yes;
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Setup Error"));
    QCOMPARE(d.pages()->currentIndex(), 4);
    QVERIFY(d.isVisible());
    // The change to page 4 hides Next and may leave no widget with the focus; the key then goes to
    // the dialog itself.
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!f.t.ctx.main.ShowGettingStarted);
}

// What is typed right after a page shows lands in its first field; the introduction has none,
// and its Next takes the keyboard.
void TestNewSetupDialog::typingGoesToEachPagesFirstField() {
    Fixture f;
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(QApplication::focusWidget(), d.nextButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(d.pages()->currentIndex(), 1);
    // The focused widget is asked for again before each burst of keys, so the text goes where the
    // focus really is, and the checks on the three boxes prove the Tab order from user to password
    // to confirmation.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("amy"));
    QCOMPARE(d.userBox()->text(), QStringLiteral("amy"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QCOMPARE(d.passBox()->text(), QStringLiteral("pw"));
    QCOMPARE(d.confirmBox()->text(), QStringLiteral("pw"));

    QTest::mouseClick(d.nextButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), d.connectionOption(0));
    // Back again, by the mouse: the user field has the keyboard once more.
    QTest::mouseClick(d.backButton(), Qt::LeftButton);
    QCOMPARE(d.pages()->currentIndex(), 1);
    // The x is added to amy instead of replacing it, so coming back leaves the old text unselected
    // with the cursor at its end.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(d.userBox()->text(), QStringLiteral("amyx"));
}

void TestNewSetupDialog::enterGoesOnFromEachPage_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

// Each page has a default button: Enter, where the keyboard is, presses Next while Next leads on,
// then Finish, then Exit.
void TestNewSetupDialog::enterGoesOnFromEachPage() {
    QFETCH(int, key);
    Fixture f;
    NewSetupDialog d(f.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    auto enter = [&] {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at && at->window() == &d);
        // A real keypad Enter carries the keypad modifier, so the event is sent with it for that
        // key.
        QTest::keyClick(at, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    };
    // True only if b is the default and the other three buttons are not, so a second default left
    // over from an earlier page fails the check.
    auto defaultIs = [&](QPushButton* b) {
        for (QPushButton* other :
             {d.backButton(), d.nextButton(), d.finishButton(), d.gettingStartedButton()})
            if (other->isDefault() != (other == b)) return false;
        return true;
    };
    QVERIFY(defaultIs(d.nextButton()));
    enter();
    QCOMPARE(d.pages()->currentIndex(), 1);
    QVERIFY(defaultIs(d.nextButton()));
    // On the user page Enter in each field goes on once the fields agree.
    QTest::keyClicks(d.userBox(), QStringLiteral("amy"));
    enter();
    QCOMPARE(d.pages()->currentIndex(), 1);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("No User Password Entered...."));
    type(d.passBox(), "pw");
    type(d.confirmBox(), "pw");
    enter();
    QCOMPARE(d.pages()->currentIndex(), 2);
    QVERIFY(defaultIs(d.nextButton()));
    enter();
    QCOMPARE(d.pages()->currentIndex(), 3);
    // Next leads no further: Finish is the default.
    QVERIFY(defaultIs(d.finishButton()));
    enter();
    QCOMPARE(d.pages()->currentIndex(), 4);
    QCOMPARE(f.get("Options", "LastUser"), QStringLiteral("amy"));
    QCOMPARE(f.get("Options", "AutoDialType"), QStringLiteral("2"));
    QVERIFY(defaultIs(d.finishButton()));
    QCOMPARE(d.finishButton()->text(), QStringLiteral("Exit"));
    enter();
    QVERIFY(!d.isVisible());
    QVERIFY(!f.t.ctx.main.ShowGettingStarted);
    // The count is still the one message from the user page: Finish by Enter on page 3 asked no
    // question.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
}

QTEST_MAIN(TestNewSetupDialog)
#include "tst_newsetupdialog.moc"
