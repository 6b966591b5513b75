// Message boxes open in front of the window that asked: a box raised from the settings dialog
// (kept on top, no owner) belongs to that dialog and stays above it, not behind it with the main
// window; a box with no window to stand in front of is on top of everything.
#include "TestContext.h"
#include "items/Categories.h"
#include "mainwindow/StartForm.h"
#include "platform/ui/QtDialogs.h"
#include "settings/ui/SetupDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// What the box showed and whom it belonged to.
struct Seen {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWindow* transientParent = nullptr;
    bool onTop = false;
    bool active = false;
};

// Watches for the next message box, notes it, and answers it with Enter.
void answerNextBox(QObject* context, Seen& seen) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle()) return;
        if (QApplication::activeWindow() != box) return;
        poll->stop();
        poll->deleteLater();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.transientParent = box->windowHandle()->transientParent();
        seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.active = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
}

void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

struct Fixture {
    Fixture() : dialogs(QStringLiteral("Tessaly Quillon II"), &main) {
        t.settings.setValue("TQRev12", "Categories", "General", "1");
        Load_Categories_Menu(t.ctx);
        t.ctx.ports.dialogs = &dialogs;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
    TestContext t;
    QWidget main;
    QtDialogs dialogs;
};

} // namespace

class TestSetupBoxes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boxesOfTheSettingsDialogAreItsOwn();
    void boxWithoutAWindowIsOnTop();
    void boxBesideAWindowKeptOnTop();
};

void TestSetupBoxes::boxesOfTheSettingsDialogAreItsOwn() {
    Fixture f;
    SetupDialog setup(f.t.ctx);
    setup.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&setup));
    QApplication::setActiveWindow(&setup);
    QVERIFY(QTest::qWaitForWindowActive(&setup));
    QWidget* users = setup.page(1);
    type(users->findChild<QLineEdit*>(QStringLiteral("UsersIDbox")), QStringLiteral("amy"));
    type(users->findChild<QLineEdit*>(QStringLiteral("UsersPassBox")), QStringLiteral("pw1"));
    type(users->findChild<QLineEdit*>(QStringLiteral("UsersConfirmBox")), QStringLiteral("pw1"));

    Seen added;
    answerNextBox(this, added);
    QTest::mouseClick(users->findChild<QPushButton*>(QStringLiteral("SaveUser")), Qt::LeftButton);
    QCOMPARE(added.text, QStringLiteral("User amy has been added!"));
    QCOMPARE(added.transientParent, setup.windowHandle());
    QVERIFY(added.onTop);
    QCOMPARE(added.icon, QMessageBox::Information);
    // The focus goes back to the settings dialog, not to the main window behind it.
    QTRY_COMPARE(QApplication::activeWindow(), &setup);

    // Delete User's question, answered by Enter: its default No, seen and in front.
    Seen asked;
    answerNextBox(this, asked);
    QTest::mouseClick(users->findChild<QPushButton*>(QStringLiteral("DeleteUser")), Qt::LeftButton);
    QCOMPARE(asked.text, QStringLiteral("Delete User - amy?"));
    QCOMPARE(asked.transientParent, setup.windowHandle());
    QVERIFY(asked.onTop);
    QCOMPARE(f.t.settings.value("TQRev12", "Users", "amy").has_value(), true);

    // Done answers at once: no box is left open behind the dialog.
    QTest::mouseClick(setup.doneButton(), Qt::LeftButton);
    QVERIFY(!setup.isVisible());
}

void TestSetupBoxes::boxWithoutAWindowIsOnTop() {
    TestContext t;
    QtDialogs dialogs(QStringLiteral("Tessaly Quillon II"));
    t.ctx.ports.dialogs = &dialogs;
    Seen seen;
    answerNextBox(this, seen);
    Splash::ShowAlreadyRunning(t.ctx);
    QCOMPARE(seen.text, Splash::AlreadyRunningText());
    QVERIFY(seen.onTop);
    QVERIFY(!seen.transientParent);
}

// A box asked for by the main window while a window of the program is kept on top (the default
// dial-up window, the Auto List bar) is not hidden behind that window.
void TestSetupBoxes::boxBesideAWindowKeptOnTop() {
    Fixture f;
    QWidget onTop(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    onTop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&onTop));
    f.main.activateWindow();
    QApplication::setActiveWindow(&f.main);
    QTRY_COMPARE(QApplication::activeWindow(), &f.main);
    Seen seen;
    answerNextBox(this, seen);
    Dialogs::Message m;
    m.text = QStringLiteral("Missing URL or Name!");
    f.dialogs.message(m);
    QCOMPARE(seen.text, m.text);
    QCOMPARE(seen.transientParent, f.main.windowHandle());
    QVERIFY(seen.onTop);
}

QTEST_MAIN(TestSetupBoxes)
#include "tst_setupboxes.moc"
