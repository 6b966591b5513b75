// The Links menu and the dialog AddLink on the real widgets: typed as a user types.
#include "TestContext.h"
#include "mainwindow/ui/AddLinkDialog.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Drives the real MainWindow and AddLinkDialog with key and mouse events, while TestContext
// supplies the settings, message boxes and browser and records what reaches them. One link is
// followed from the menu entry through the dialog into the settings, back into the menu and out to
// the browser. The other tests send a drop and Esc to the address box. kApp is the application
// name under which the stored links are looked up.
const QString kApp = QStringLiteral("TQRev12");

// The title must match exactly, its & included. The search goes through all descendants, so a
// submenu such as Remove Link is found as well; without a match the result is null, which callers
// check.
QMenu* menuTitled(QWidget* window, const QString& title) {
    for (QMenu* m : window->findChildren<QMenu*>())
        if (m->title() == title) return m;
    return nullptr;
}
QStringList texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}
} // namespace

class TestAddLinkDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialogAddsALinkToTheMenu();
    void dropReplacesTheAddress();
    void escapeIsCancel();
};

// The user's part is queued before the menu entry is triggered and runs once QTRY_VERIFY turns the
// event loop.
void TestAddLinkDialog::dialogAddsALinkToTheMenu() {
    TestContext t;
    TrayIcon tray;
    MainWindow window(t.ctx, tray);
    t.mainWindow.onAddLink = [&] { window.showAddLink(); };
    QMenu* links = menuTitled(&window, QStringLiteral("&Links"));
    QVERIFY(links);
    QCOMPARE(texts(links), (QStringList{"Add New Link", "Remove Link"}));

    // Set only at the lambda's end. A failed check in there leaves just the lambda, and the flag
    // staying false keeps the outer test from going on.
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<AddLinkDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add New Link"));
        // The divisions come out even: 417 by 136.
        QCOMPARE(dialog->size(), QSize(6255 / 15, 2040 / 15));
        auto* url = dialog->findChild<QLineEdit*>(QStringLiteral("txtLinkURL"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("txtLinkName"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QVERIFY(url && name && ok);
        QTest::keyClicks(url, QStringLiteral("http://a.test/"));
        // The name is still empty, so this first OK must bring the message and leave the dialog
        // open.
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(t.dialogs.messages.size(), 1);
        QCOMPARE(t.dialogs.messages[0].text, QStringLiteral("Missing URL or Name!"));
        QVERIFY(dialog->isVisible());
        // Forty characters are typed and thirty stay: seven times "A&B/" and then "A&". The key
        // below is cut the same way.
        QTest::keyClicks(name, QStringLiteral("A&B/").repeated(10));
        QCOMPARE(name->text().size(), 30);
        QTest::mouseClick(ok, Qt::LeftButton);
        checked = true;
    });
    // The dialog opens without a loop of its own: the user's part comes from the event loop.
    links->actions().first()->trigger();
    QTRY_VERIFY(checked);
    const QString key = QStringLiteral("A&B/").repeated(10).left(30);
    QCOMPARE(t.settings.value(kApp, QStringLiteral("Links"), key),
             std::optional<QString>(QStringLiteral("http://a.test/")));
    // A menu text takes a single & as the mark of a shortcut letter, so each one in the name is
    // doubled for display, while the stored key keeps it single.
    QTRY_COMPARE(texts(links), (QStringList{"Add New Link", "Remove Link",
                                            QString(key).replace(u'&', QStringLiteral("&&"))}));
    QMenu* remove = menuTitled(&window, QStringLiteral("Remove Link"));
    QVERIFY(remove);
    QCOMPARE(remove->actions().size(), 1);

    links->actions().last()->trigger();
    QCOMPARE(t.browser.opened.size(), 1);
    QCOMPARE(t.browser.opened[0].first, QStringLiteral("http://a.test/"));
}

void TestAddLinkDialog::dropReplacesTheAddress() {
    // Qt delivers drops only during a real drag: the handler is called as the drag would.
    struct Edit : LinkUrlEdit {
        using LinkUrlEdit::dropEvent;
    } edit;
    edit.setText(QStringLiteral("old"));
    edit.show();
    // The order matters, as both passes share one box: the drop without text must leave "old"
    // standing before the drop with text replaces it.
    for (const bool withText : {false, true}) {
        QMimeData data;
        if (withText) data.setText(QStringLiteral("http://dropped.test/"));
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        edit.dropEvent(&drop);
        QCOMPARE(edit.text(), withText ? QStringLiteral("http://dropped.test/") : QStringLiteral("old"));
    }
}

// Esc typed in the address box is Cancel: nothing is stored. While an automatic dial-up runs it
// cancels the dial and the dialog stays.
void TestAddLinkDialog::escapeIsCancel() {
    TestContext t;
    TrayIcon tray;
    MainWindow window(t.ctx, tray);
    // Returns with the dialog still open, so the test can find it as the active modal widget and
    // type into it.
    window.showAddLink();
    auto* dialog = qobject_cast<AddLinkDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    auto* url = dialog->findChild<QLineEdit*>(QStringLiteral("txtLinkURL"));
    QVERIFY(url);
    QTest::keyClicks(url, QStringLiteral("http://a.test/"));
    t.ctx.connection.AutoDialBusy = true;
    QTest::keyClick(url, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QVERIFY(t.ctx.connection.DialCancel);
    // No dial runs in this test, so the flag is cleared by hand; the same key then closes the
    // dialog.
    t.ctx.connection.AutoDialBusy = false;
    QTest::keyClick(url, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!t.settings.list(kApp, QStringLiteral("Links")).has_value());
}

QTEST_MAIN(TestAddLinkDialog)
#include "tst_addlinkdialog.moc"
