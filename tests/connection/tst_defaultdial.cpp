// The default dial-up settings: the checks and what is stored, and the real dialog driven by
// keys and clicks.
#include "Settings.h"
#include "TestContext.h"
#include "connection/DefaultDial.h"
#include "connection/RAS.h"
#include "connection/ui/DefaultDialWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Returned by get() for an absent key, so a value that was never written can be told from one
// stored as an empty string.
const QString kMissing = QStringLiteral("<missing>");

// Each test builds its own, so no setting or message carries over from one test to the next. get()
// and put() use the same application name and section, which lets a test look at exactly what the
// dialog code reads and writes.
struct Fixture {
    TestContext t;
    QString get(const char* key) {
        return ReadSetting(t.ctx, QString::fromLatin1(kAppName), QStringLiteral("DUN"), QLatin1String(key),
                           kMissing);
    }
    void put(const char* key, const QString& value) {
        WriteSetting(t.ctx, QString::fromLatin1(kAppName), QStringLiteral("DUN"), QLatin1String(key), value);
    }
    // The texts keep the order in which they were shown. Comparing the result with a list of one
    // text therefore also proves that no second message came up.
    QStringList messages() const {
        QStringList out;
        for (const Dialogs::Message& m : t.dialogs.messages)
            out << m.text;
        return out;
    }
    // A complete stored set with the use of the defaults switched on. The password has to go in
    // through the protector, as ReadDunPassword is expected to give back "dp"; the other three are
    // stored as plain text.
    void storeSet() {
        put("DefaultUser", "du");
        put("DefaultPassword", t.protector.protect("dp"));
        put("DefaultPhone", "555");
        put("DefaultStatus", "1");
    }
};

// Replaces the text of a box through key events alone. Without the selection and Delete the new
// keys would be added to the old text: "other" typed over "du" has to leave "other", not a mix of
// both.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}
// On the indicator: a long check box takes clicks only on its indicator and caption.
void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
} // namespace

class TestDefaultDial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void unprotectablePasswordKeepsTheDialogOpen();
    void emptyLoad();
    void windowStoresWhatIsTyped();
    void windowUntickAndCancel();
    void escIsCancel();
};

// The boxes are checked in the order user, password, phone, and the first empty one decides the
// message: with all three empty, the missing user name alone is reported. An empty message stands
// for input that is accepted.
void TestDefaultDial::checks_data() {
    QTest::addColumn<QStringList>("boxes"); // user, password, phone
    QTest::addColumn<bool>("always");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList{"", "", ""} << true << "Missing User Name....";
    QTest::newRow("no password") << QStringList{"du", "", "555"} << true << "Missing Password....";
    QTest::newRow("no phone") << QStringList{"du", "dp", ""} << true << "Missing Phone Number....";
    QTest::newRow("complete") << QStringList{"du", "dp", "555"} << true << "";
    QTest::newRow("complete, unticked") << QStringList{"du", "dp", "555"} << false << "";
}

void TestDefaultDial::checks() {
    QFETCH(QStringList, boxes);
    QFETCH(bool, always);
    QFETCH(QString, message);
    Fixture f;
    DefaultDialForm form{boxes[0], boxes[1], boxes[2], always};
    // The result tells the window whether it may close, so it has to be true exactly in the rows
    // that expect no message.
    QCOMPARE(DefaultDial::cmdOK_Click(f.t.ctx, form), message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(f.messages(), QStringList{message});
        QVERIFY(f.t.dialogs.messages.first().systemModal);
        // A refused OK stores nothing at all. In the "no phone" row "du" and "dp" are good values,
        // yet their keys have to stay absent too.
        for (const char* key : {"DefaultUser", "DefaultPassword", "DefaultPhone", "DefaultStatus"})
            QCOMPARE(f.get(key), kMissing);
        return;
    }
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));
    QCOMPARE(f.get("DefaultPhone"), QStringLiteral("555"));
    QCOMPARE(f.get("DefaultStatus"), always ? QStringLiteral("1") : QStringLiteral("0"));
    // The stored form has to differ from the typed password, while ReadDunPassword still turns it
    // back into "dp".
    QVERIFY(f.get("DefaultPassword") != QStringLiteral("dp"));
    QCOMPARE(RAS::ReadDunPassword(f.t.ctx, "DefaultPassword"), QStringLiteral("dp"));
    // Loaded again, the boxes show what was stored.
    DefaultDialForm again;
    DefaultDial::Form_Load(f.t.ctx, again);
    // The extra parentheses keep the commas inside the braces from being taken for further macro
    // arguments.
    QCOMPARE((QStringList{again.txtUsername, again.txtPassword, again.txtPhone}), boxes);
    QCOMPARE(again.AlwaysUse, always);
}

void TestDefaultDial::unprotectablePasswordKeepsTheDialogOpen() {
    Fixture f;
    // Stored while the fixture's own protector is still in place, so there is an older set that
    // the failing OK could damage.
    f.storeSet();
    QFile blocker(f.t.dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The key path runs through "blocker", which is a plain file and not a folder. Nothing can be
    // created below it, not even by root, so protecting the password has to fail.
    Protector broken(blocker.fileName() + "/keys");
    f.t.ctx.ports.protector = &broken;
    DefaultDialForm form{"new", "secret", "777", true};
    QVERIFY(!DefaultDial::cmdOK_Click(f.t.ctx, form));
    QCOMPARE(f.messages(), QStringList{"Password Could Not Be Stored...."});
    // The new user and phone were valid, but they may not be stored beside a password that was
    // not: a mixed set would dial with the new user and the old password.
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));
    QCOMPARE(f.get("DefaultPhone"), QStringLiteral("555"));
    QVERIFY(!f.get("DefaultPassword").contains("secret"));
}

void TestDefaultDial::emptyLoad() {
    Fixture f;
    // Filled beforehand, so the load has to clear each field and the tick; leaving them untouched
    // when no setting exists would fail here.
    DefaultDialForm form{"x", "y", "z", true};
    DefaultDial::Form_Load(f.t.ctx, form);
    QVERIFY(form.txtUsername.isEmpty() && form.txtPassword.isEmpty() && form.txtPhone.isEmpty());
    QVERIFY(!form.AlwaysUse);
}

void TestDefaultDial::windowStoresWhatIsTyped() {
    Fixture f;
    int closed = 0;
    // The callback stands for showing the settings dialog again; the count shows that it runs once
    // for each close and not for a refused OK.
    DefaultDialWindow w(f.t.ctx, [&] { ++closed; });
    w.openDialog();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isModal());
    // The division gives 372 by 153 pixels.
    QCOMPARE(w.size(), QSize(5580 / 15, 2295 / 15));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w.windowTitle(), QStringLiteral("Default Dial-Up Settings"));
    QCOMPARE(w.passwordBox()->echoMode(), QLineEdit::Password);
    QVERIFY(w.usernameBox()->text().isEmpty() && !w.alwaysUseBox()->isChecked());

    type(w.usernameBox(), "du");
    type(w.phoneBox(), "555");
    // The password box is still empty, so this click has to be refused with the window left open
    // and the callback not run.
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QCOMPARE(f.messages(), QStringList{"Missing Password...."});
    QVERIFY(w.isVisible());
    QCOMPARE(closed, 0);

    // Only the password is added. User and phone come from the first round, so the refused OK must
    // not have emptied their boxes.
    type(w.passwordBox(), "dp");
    tick(w.alwaysUseBox());
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(closed, 1);
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));
    QCOMPARE(f.get("DefaultStatus"), QStringLiteral("1"));
    QCOMPARE(RAS::ReadDunPassword(f.t.ctx, "DefaultPassword"), QStringLiteral("dp"));
}

void TestDefaultDial::windowUntickAndCancel() {
    Fixture f;
    f.storeSet();
    int closed = 0;
    DefaultDialWindow w(f.t.ctx, [&] { ++closed; });
    w.openDialog();
    QCOMPARE(w.usernameBox()->text(), QStringLiteral("du"));
    QCOMPARE(w.passwordBox()->text(), QStringLiteral("dp"));
    QCOMPARE(w.phoneBox()->text(), QStringLiteral("555"));
    QVERIFY(w.alwaysUseBox()->isChecked());

    // Cancel after changes stores nothing and shows the settings dialog again.
    type(w.usernameBox(), "other");
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    QCOMPARE(closed, 1);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));

    // Unticking keeps the three values and stops their use.
    w.openDialog();
    // The same window object is opened again and shows "du", not the "other" typed before Cancel:
    // each opening has to load the boxes from the settings anew.
    QCOMPARE(w.usernameBox()->text(), QStringLiteral("du"));
    tick(w.alwaysUseBox());
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    // Counted over both rounds, one for Cancel and one for OK.
    QCOMPARE(closed, 2);
    QCOMPARE(f.get("DefaultStatus"), QStringLiteral("0"));
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));
    QCOMPARE(f.get("DefaultPhone"), QStringLiteral("555"));
    QCOMPARE(RAS::ReadDunPassword(f.t.ctx, "DefaultPassword"), QStringLiteral("dp"));
}

// Esc in a box acts as Cancel: nothing stored, the settings dialog shown again. While an
// automatic dial-up runs, Esc cancels the dial and the dialog stays.
void TestDefaultDial::escIsCancel() {
    Fixture f;
    f.storeSet();
    int closed = 0;
    DefaultDialWindow w(f.t.ctx, [&] { ++closed; });
    w.openDialog();
    type(w.usernameBox(), "other");
    // No dial really runs; the flag alone decides which of its two meanings Esc gets.
    f.t.ctx.connection.AutoDialBusy = true;
    QTest::keyClick(w.usernameBox(), Qt::Key_Escape);
    QVERIFY(f.t.ctx.connection.DialCancel);
    QVERIFY(w.isVisible());
    QCOMPARE(closed, 0);
    f.t.ctx.connection.AutoDialBusy = false;
    // The same key in the same box, now with the flag down, closes the window and drops the typed
    // "other".
    QTest::keyClick(w.usernameBox(), Qt::Key_Escape);
    QCOMPARE(closed, 1);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.get("DefaultUser"), QStringLiteral("du"));
}

// The window tests need real widgets, so this main creates a QApplication and not just a core
// application.
QTEST_MAIN(TestDefaultDial)
#include "tst_defaultdial.moc"
