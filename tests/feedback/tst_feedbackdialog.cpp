/*
 * Opens the real FeedbackDialog and works it with simulated mouse clicks and keys, then checks
 * both the widgets and the state behind them. No site is involved: find() parses a saved page and
 * loads the rows into the grid. Shown prepares the user, the comment file and the remembered list
 * before it builds the dialog, because the dialog reads them while opening. The test context
 * records prompts and the calls that disable and enable the main window. The last test builds its
 * own windows, since it needs a real parent and a running exec().
 */
#include "TestContext.h"
#include "feedback/ui/FeedbackDialog.h"
#include "ui/GridView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Feedback;

namespace {

// A file that cannot be opened gives an empty string; the row count in find() then fails.
QString fixture(const QString& name) {
    QFile f(QStringLiteral(TQ_FIXTURES "/feedback/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The context is declared before the dialog, so the dialog is destroyed first and its context
// outlives it.
struct Shown {
    Shown() {
        t.ctx.settings.CurrentUser = QStringLiteral("buyerbob");
        QDir().mkpath(t.programDir());
        {
            // The inner block closes the file before the dialog reads it. The lines are out of
            // order on purpose: the combo box shows them sorted, "A+ buyer <b>" at index 0 and
            // "Zippy payment" at index 1.
            QFile f(t.ctx.paths.file(QStringLiteral("SellerComments.txt")));
            if (f.open(QIODevice::WriteOnly)) f.write("Zippy payment\r\nA+ buyer <b>\r\n");
        }
        // Index 1 selects the BuySell1 button and with it SellerComments.txt.
        t.settings.setValue("TQRev12", "Options", "BuySellIndex", "1");
        dialog = std::make_unique<FeedbackDialog>(t.ctx);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        grid = dialog->findChild<GridView*>(QStringLiteral("FBItems"));
        QVERIFY(grid);
    }
    // Looks a widget up by object name and type; the result is null when either does not match.
    template <typename W> W* child(const char* name) {
        return dialog->findChild<W*>(QString::fromLatin1(name));
    }
    // Takes the place of a download: parse the page into the state, put the rows into the grid's
    // data, then bring the view up to date, in that order.
    void find() {
        QCOMPARE(ParseTransactions(dialog->state(), fixture(QStringLiteral("five.html"))), 5);
        Load_Transactions(dialog->state());
        grid->syncFromModel();
    }
    // The state counts grid rows from 1 and the Qt model from 0, so row 2 is model row 1. Columns
    // are the same in both.
    QPoint centre(int row, int col) { return grid->visualRect(grid->model()->index(row - 1, col)).center(); }

    TestContext t;
    std::unique_ptr<FeedbackDialog> dialog;
    GridView* grid = nullptr;
};

} // namespace

class TestFeedbackDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithTheRememberedList();
    void clickMarksWithTheChosenTypeAndList();
    void shiftClickUnmarksAll();
    void addButtonAsksAndShowsTheList();
    void onlyExitCloses();
    void escapeIsExit();
    void modalToTheMainWindowOnly();
};

void TestFeedbackDialog::opensWithTheRememberedList() {
    Shown s;
    QCOMPARE(s.dialog->windowTitle(), QStringLiteral("Tessaly Quillon II Feedback For buyerbob"));
    // The window offers no close button, in keeping with onlyExitCloses.
    QVERIFY(!(s.dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(s.child<QRadioButton>("BuySell1")->isChecked());
    QVERIFY(s.child<QRadioButton>("FBType0")->isChecked());
    auto* combo = s.child<QComboBox>("FBComments");
    QCOMPARE(combo->count(), 2);
    // Plain text: the tag is shown as typed.
    QCOMPARE(combo->itemText(0), QStringLiteral("A+ buyer <b>"));
    QCOMPARE(s.child<QLabel>("TTLab")->text(), QStringLiteral("Comments to Leave = 0 "));
    QCOMPARE(s.child<QLabel>("TTLab")->textFormat(), Qt::PlainText);
    // Opening the dialog disables the main window once; closing it adds the matching "enable".
    QCOMPARE(s.t.mainWindow.calls, QStringList{"disable"});
    QCOMPARE(s.grid->model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Item Name"));
}

void TestFeedbackDialog::clickMarksWithTheChosenTypeAndList() {
    Shown s;
    s.find();
    QTest::mouseClick(s.child<QRadioButton>("FBType2"), Qt::LeftButton);
    QCOMPARE(s.dialog->state().CommentType, QStringLiteral("neutral"));
    auto* combo = s.child<QComboBox>("FBComments");
    combo->setCurrentIndex(1);
    // The choice is stored as soon as it changes, under the key of the seller list.
    QCOMPARE(s.t.settings.value("TQRev12", "Options", "FeedbackSeller").value_or(QString()),
             QStringLiteral("1"));
    // An item view gets its mouse events through the viewport, and centre() gives viewport
    // coordinates.
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.centre(2, 0));
    const FeedbackTransaction& row2 = s.dialog->state().Transactions[2];
    QCOMPARE(row2.FeedbackType, QStringLiteral("neutral"));
    QCOMPARE(row2.Comment, QStringLiteral("Zippy payment"));
    QCOMPARE(s.dialog->state().FBItems.textMatrix(2, 1), QStringLiteral("SELL"));
    QCOMPARE(s.dialog->state().FBItems.picture(2, 0), 14);
    // A click in column 2 changes nothing; a second click in column 0 unmarks.
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.centre(3, 2));
    QCOMPARE(MarkedCount(s.dialog->state()), 1);
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.centre(2, 0));
    QCOMPARE(MarkedCount(s.dialog->state()), 0);
    QCOMPARE(s.dialog->state().FBItems.textMatrix(2, 1), QStringLiteral("NONE"));
}

void TestFeedbackDialog::shiftClickUnmarksAll() {
    Shown s;
    s.find();
    for (int row : {1, 3, 5})
        QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.centre(row, 0));
    QCOMPARE(MarkedCount(s.dialog->state()), 3);
    // Row 4 was not marked. With Shift the click clears the three marks and does not mark row 4
    // either, so the count is 0 and not 1.
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, s.centre(4, 0));
    QCOMPARE(MarkedCount(s.dialog->state()), 0);
}

void TestFeedbackDialog::addButtonAsksAndShowsTheList() {
    Shown s;
    // The prompt opens during the click, so its answer has to be waiting already.
    s.t.dialogs.inputs = {QStringLiteral("Great trader")};
    QTest::mouseClick(s.child<QPushButton>("AddFBCom"), Qt::LeftButton);
    QCOMPARE(s.t.dialogs.prompts, QStringList{"Enter Commment"});
    auto* combo = s.child<QComboBox>("FBComments");
    QCOMPARE(combo->count(), 3);
    // The new comment is sorted in between the two from the file, and the selection stays at index
    // 0.
    QCOMPARE(combo->itemText(1), QStringLiteral("Great trader"));
    QCOMPARE(combo->currentIndex(), 0);
    // Switching lists shows the buyer list, which is missing: empty.
    QTest::mouseClick(s.child<QRadioButton>("BuySell0"), Qt::LeftButton);
    QCOMPARE(combo->count(), 0);
}

void TestFeedbackDialog::onlyExitCloses() {
    Shown s;
    // close() is refused; only the Exit path ends the dialog.
    s.dialog->close();
    QVERIFY(s.dialog->isVisible());
    // While Waiting is set, Exit is refused as well.
    s.dialog->state().Waiting = true;
    QTest::mouseClick(s.child<QPushButton>("Exit"), Qt::LeftButton);
    QVERIFY(s.dialog->isVisible());
    s.dialog->state().Waiting = false;
    QTest::mouseClick(s.child<QPushButton>("Exit"), Qt::LeftButton);
    QVERIFY(!s.dialog->isVisible());
    QCOMPARE(s.t.mainWindow.calls, (QStringList{"disable", "enable"}));
    // Destroying a dialog that is already closed must not enable the main window a second time.
    s.dialog.reset();
    QCOMPARE(s.t.mainWindow.calls, (QStringList{"disable", "enable"}));
}

// Esc goes where a key goes (the control with the focus, then the dialog) and does what Exit does;
// while an automatic dial-up runs it cancels the dial and the dialog stays.
void TestFeedbackDialog::escapeIsExit() {
    Shown s;
    QWidget* target = s.dialog->focusWidget() ? s.dialog->focusWidget() : s.dialog.get();
    s.t.ctx.connection.AutoDialBusy = true;
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(s.dialog->isVisible());
    QVERIFY(s.t.ctx.connection.DialCancel);
    s.t.ctx.connection.AutoDialBusy = false;
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!s.dialog->isVisible());
    QCOMPARE(s.t.mainWindow.calls, (QStringList{"disable", "enable"}));
}

// While the dialog runs, a browser window beside it (a top-level window of the program, as the
// browser views are) takes keys; the main window under the dialog does not; the dialog is not
// kept above the browser.
void TestFeedbackDialog::modalToTheMainWindowOnly() {
    TestContext t;
    t.ctx.settings.CurrentUser = QStringLiteral("buyerbob");
    // A real parent is needed here, because window modality blocks the parent window and leaves
    // unrelated top-level windows alone.
    QWidget main;
    auto* mainBox = new QLineEdit(&main);
    main.resize(300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QLineEdit browser;
    browser.setWindowTitle(QStringLiteral("browser"));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    FeedbackDialog dialog(t.ctx, &main);
    bool checked = false;
    // exec() does not return until the dialog closes, so the checks run from a timer inside its
    // event loop.
    QTimer::singleShot(0, &dialog, [&] {
        // A failing check returns from the lambda at once. The guard still clicks Exit on that way
        // out; without it exec() would never return.
        QScopeGuard leave([&] {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Exit")), Qt::LeftButton);
        });
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        browser.activateWindow();
        browser.setFocus();
        // The keys go to the window and not to the widget, because Qt applies modality to window
        // events; a key sent straight to the widget would get past it.
        for (char c : {'b', 'a', 'd'})
            QTest::keyClick(browser.windowHandle(), c);
        QCOMPARE(browser.text(), QStringLiteral("bad"));
        // With the focus in its edit box, the main window would show the "x" if it were not
        // blocked.
        mainBox->setFocus();
        QTest::keyClick(main.windowHandle(), 'x');
        QVERIFY(mainBox->text().isEmpty());
        checked = true;
    });
    dialog.exec();
    // Set as the last step of the lambda, so this catches both a timer that never ran and a check
    // that ended it early.
    QVERIFY(checked);
}

QTEST_MAIN(TestFeedbackDialog)
#include "tst_feedbackdialog.moc"
