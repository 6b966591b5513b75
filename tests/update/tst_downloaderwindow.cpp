// The real download window: its look, and Update and Cancel clicked as a user does.
#include "UpdateFixture.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtWindowPort.h"
#include "update/DownLoader.h"
#include "update/ui/DownLoaderWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Puts an offer into the fixture's context with loaded, then opens the window through showFor, so
// the window shows whatever the context held at that moment. It returns once the window is exposed
// or the wait has run out.
struct Shown : UpdateFixture {
    DownLoaderWindow* show(const QString& version, const QByteArray& description) {
        loaded(version, description);
        DownLoaderWindow* w = DownLoaderWindow::showFor(ctx());
        // QVERIFY leaves the function it is in with a bare return, which a function returning a
        // pointer does not allow. Inside the lambda a failure is still recorded, and show goes on
        // to return w.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w)); }();
        return w;
    }
};
} // namespace

// Every test builds its own Shown, so no window or flag carries over from one test to the next.
class TestDownLoaderWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looksAsDesigned();
    void cancelClosesAndLeavesNoPayload();
    void anOpenWindowIsShownAgainNotLoaded();
    void onlyItsButtonsAndEscCloseIt();
    void fullDownloadUpdateOpensTheSiteAndCloses();
    void aRefusedBrowserIsToldAfterTheWindowCloses();
};

void TestDownLoaderWindow::looksAsDesigned() {
    Shown f;
    DownLoaderWindow* w = f.show(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a.bin")}));
    QCOMPARE(w->windowTitle(), QStringLiteral("Tessaly Quillon II Updater"));
    QCOMPARE(w->size(), QSize(312, 199));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool)); // no task-bar entry
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Read against the 312 by 199 window, the text box ends at 6 + 299 = 305 and the buttons at
    // 161 + 26 = 187. Update starts at 37 and Cancel ends at 186 + 88 = 274, which leaves 38 on
    // the right.
    QCOMPARE(w->text()->geometry(), QRect(6, 6, 299, 117));
    QCOMPARE(w->progress()->geometry(), QRect(6, 132, 299, 15));
    QCOMPARE(w->updateButton()->geometry(), QRect(37, 161, 88, 26));
    QCOMPARE(w->cancelButton()->geometry(), QRect(186, 161, 88, 26));
    QCOMPARE(w->updateButton()->text(), QStringLiteral("Update"));
    QCOMPARE(w->cancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(w->updateButton()->font().bold() && w->cancelButton()->font().bold());
    QCOMPARE(w->progress()->minimum(), 0);
    QCOMPARE(w->progress()->maximum(), 100);
    QCOMPARE(w->progress()->value(), 0);
    // The whole text is compared, blank lines included. The last line is the one for a download
    // within the program; a full download ends differently.
    QCOMPARE(
        w->text()->toPlainText(),
        QStringLiteral("Update Version 2.0.0.10\n\nFixes the clock.\n\nClick Update to Begin the Download."));
    // Kept on top whenever it is activated.
    QApplication::setActiveWindow(w);
    // Activation is reported by the window system some time after it is asked for, so the recorded
    // calls are looked at only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(f.ls.t.window.calls.contains(qMakePair(QtWindowPort::handleOf(w), -1)));
    w->cancelButton()->click();
}

void TestDownLoaderWindow::cancelClosesAndLeavesNoPayload() {
    Shown f;
    // Planted so that Cancel has a payload to remove; without it the check for its absence below
    // would prove nothing.
    QVERIFY(f.write(f.programFile(QStringLiteral("UpdateFile0.dat")), "old"));
    QPointer<DownLoaderWindow> w =
        f.show(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a.bin")}));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    // The QPointer turns null when the window is destroyed, not merely hidden. The wait runs the
    // event loop, which a deferred deletion needs.
    QVERIFY(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
    QVERIFY(!f.ctx().update.Window);
    QVERIFY(!QFile::exists(f.programFile(QStringLiteral("UpdateFile0.dat"))));
    QVERIFY(f.ctx().update.DLCancelled);
    // The next check loads a new window.
    QPointer<DownLoaderWindow> again = f.show(QStringLiteral("2.0.0.11"), f.description({}));
    QVERIFY(again && again != w);
    QVERIFY(again->text()->toPlainText().startsWith(QLatin1String("Update Version 2.0.0.11")));
    again->cancelButton()->click();
}

void TestDownLoaderWindow::anOpenWindowIsShownAgainNotLoaded() {
    Shown f;
    DownLoaderWindow* w = f.show(QStringLiteral("2.0.0.10"), f.description({}));
    DownLoaderWindow* again = f.show(QStringLiteral("2.0.0.12"), f.description({}));
    QCOMPARE(again, w);
    QVERIFY(w->text()->toPlainText().startsWith(QLatin1String("Update Version 2.0.0.10")));
    w->cancelButton()->click();
}

void TestDownLoaderWindow::onlyItsButtonsAndEscCloseIt() {
    Shown f;
    QPointer<DownLoaderWindow> w = f.show(QStringLiteral("2.0.0.10"), f.description({}));
    // QWidget::close returns false when the close event was ignored, so the window has refused to
    // go.
    QVERIFY(!w->close());
    // Whatever a key set going (a close, a deletion) has run once the posted events have.
    const auto settle = [] {
        QCoreApplication::processEvents();
        // processEvents does not carry out deletions posted at this loop level. Without this call
        // a window wrongly scheduled for deletion would still look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Esc is Cancel only while Cancel can be pressed.
    w->cancelButton()->setEnabled(false);
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    QVERIFY(w && w->isVisible());
    QVERIFY(!f.ctx().update.DLCancelled);
    w->cancelButton()->setEnabled(true);
    // Sent to the text box rather than the window, because Esc must work from there too.
    QTest::keyClick(w->text(), Qt::Key_Escape);
    settle();
    QVERIFY(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
    QVERIFY(!f.ctx().update.Window);
    QVERIFY(f.ctx().update.DLCancelled);
}

void TestDownLoaderWindow::fullDownloadUpdateOpensTheSiteAndCloses() {
    Shown f;
    // 3.0 against the running 2.0 makes this a full download, which changes both the prompt and
    // what Update does.
    QPointer<DownLoaderWindow> w = f.show(QStringLiteral("3.0.0.10"), f.description({}));
    QVERIFY(w->text()->toPlainText().endsWith(QLatin1String("Click Update to go to the download site.")));
    QTest::mouseClick(w->updateButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
    QCOMPARE(f.ls.t.browser.opened.size(), 1);
    QCOMPARE(f.ls.t.browser.opened[0].first, f.ls.site.baseUrl() + QStringLiteral("/download.html"));
    QCOMPARE(f.ls.t.browser.raised, QList<bool>{false});
    // No request reached the update folder: the browser gets the page and the window downloads
    // nothing.
    QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
}

// The browser view refuses to open (the web engine as root) and says so in a notice while the
// window is the active one; the window then closes, and the notice stays for the user to read.
void TestDownLoaderWindow::aRefusedBrowserIsToldAfterTheWindowCloses() {
    Shown f;
    QWidget main;
    main.resize(400, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QtDialogs dialogs(QStringLiteral("Tessaly Quillon II"), &main);
    // Real dialogs replace the recording ones, so the notice becomes an actual message box with a
    // parent and a lifetime.
    f.ctx().ports.dialogs = &dialogs;
    const QString refusal =
        QStringLiteral("The browser view cannot open: the web engine's sandbox refuses to "
                       "run as root.");
    // The notice is raised from inside the browser call, so while the click on Update is still
    // being handled.
    f.ls.t.browser.onOpen = [&](const QString&, IEEvents*) {
        Dialogs::Message m;
        m.text = refusal;
        m.icon = Dialogs::Icon::Warning;
        f.ctx().dialogs().message(m);
    };
    QPointer<DownLoaderWindow> w = f.show(QStringLiteral("3.0.0.10"), f.description({}));
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));

    // Clicked inside the program's loop, as a user's click is.
    QEventLoop loop;
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a limit only: fails below, not hangs
    // Queued, so the click happens once loop is running and a deletion it schedules can be carried
    // out there.
    QTimer::singleShot(0, w, [&] { QTest::mouseClick(w->updateButton(), Qt::LeftButton); });
    loop.exec();
    // Tells the two ways out of the loop apart: after the time limit the window would still exist.
    QVERIFY(w.isNull());
    QCOMPARE(f.ls.t.browser.opened.size(), 1);

    // Carries out any deletion still waiting, so a box that was to go with the window is gone
    // before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<QMessageBox> box;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(top); b && b->text() == refusal) box = b;
    QVERIFY2(box, "the refusal went with the window");
    QVERIFY(box->isVisible());
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // Owned by the main window, the box is not deleted along with the download window.
    QCOMPARE(box->parentWidget(), &main);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return box.isNull(); }, 2000));
}

QTEST_MAIN(TestDownLoaderWindow)
#include "tst_downloaderwindow.moc"
