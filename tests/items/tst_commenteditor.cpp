/*
 * Drives the comment editor window with simulated keys and clicks and checks the outcome in the
 * widgets and in the shared context. The Fixture opens the editor on one item through Add_Comment;
 * a test then types, clicks or sets text and reads back the box, the stored comment and the open
 * state. The box and CommentTxt mirror each other, so a change to one is looked for in the other.
 */
#include "TestContext.h"
#include "items/Comments.h"
#include "items/ui/CommentEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

struct Fixture {
    // The hook must be set and the number must be in ItemNumBox before Add_Comment runs, since it
    // opens the editor for that number through the hook.
    Fixture() : editor(t.ctx) {
        AuctionItem a;
        a.ItemNum = QStringLiteral("8001");
        a.Title = QStringLiteral("<b>Lens</b> & cap");
        a.Comment = QStringLiteral("old");
        t.ctx.items.AucItems.append(a);
        t.ctx.items.ItemCount = 1;
        t.ctx.main.ItemNumBox.setText("8001");
        t.mainWindow.onCommentEditor = [this] { editor.openForItem(); };
        Add_Comment(t.ctx);
    }
    // Must stay declared before editor: members are built in declaration order, and editor's
    // constructor takes t.ctx.
    TestContext t;
    CommentEditor editor;
};

} // namespace

class TestCommentEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheItem();
    void typingIsHeldTo60Characters();
    void pastedTextShowsAndAddCloses();
    void enterActsAsAdd();
    void escActsAsExit();
    void typingRightAfterOpeningLandsInTheBox();
};

void TestCommentEditor::showsTheItem() {
    Fixture f;
    QVERIFY(f.editor.isVisible());
    QVERIFY(!f.editor.isModal());
    QVERIFY(!(f.editor.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(f.editor.windowTitle(), QStringLiteral("Tessaly Quillon II Item Comment - 8001"));
    // As rich text the label would swallow the tags in the title, hence the check for PlainText as
    // well.
    QCOMPARE(f.editor.itemNameLabel()->text(), QStringLiteral("<b>Lens</b> & cap"));
    QCOMPARE(f.editor.itemNameLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(f.editor.tipLabel()->toolTip(),
             QStringLiteral("You can hightlight and paste (Ctrl-C) text from the auction page"));
    QCOMPARE(f.editor.commentBox()->text(), QStringLiteral("old"));
    QVERIFY(f.editor.button(0)->isEnabled());
    QCOMPARE(f.editor.button(2)->text(), QStringLiteral("Exit"));
    QCOMPARE(f.editor.autoCommentBox()->text(), QStringLiteral("Always Display When Adding Items"));
    QVERIFY(f.t.ctx.items.CommentOpen);
}

void TestCommentEditor::typingIsHeldTo60Characters() {
    Fixture f;
    QLineEdit* box = f.editor.commentBox();
    box->clear();
    f.t.ctx.items.CommentTxt->clear();
    // Of 70 keys sent, 60 arrive. Both sides were emptied first so that "old" does not count
    // towards the limit.
    QTest::keyClicks(box, QString(70, u'x'));
    QCOMPARE(box->text().size(), 60);
    QCOMPARE(f.t.ctx.items.CommentTxt->text().size(), 60);
}

void TestCommentEditor::pastedTextShowsAndAddCloses() {
    Fixture f;
    f.t.ctx.items.CommentTxt->setText(f.t.ctx.items.CommentTxt->text() +
                                      " and a long text copied from the page");
    // No event loop runs in between, so the box has to follow CommentTxt at once.
    QCOMPARE(f.editor.commentBox()->text(), QStringLiteral("old and a long text copied from the page"));
    f.editor.button(0)->click();
    QVERIFY(!f.editor.isVisible());
    // The item appended first is found at index 1, not 0.
    QCOMPARE(f.t.ctx.items.AucItems[1].Comment, QStringLiteral("old and a long text copied from the page"));
    QCOMPARE(f.t.status.text(), QStringLiteral("old and a long text copied from the page"));
}

void TestCommentEditor::enterActsAsAdd() {
    Fixture f;
    QLineEdit* box = f.editor.commentBox();
    // With the old text selected, typing replaces it instead of joining on to it.
    box->selectAll();
    QTest::keyClicks(box, "typed");
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!f.editor.isVisible());
    QCOMPARE(f.t.ctx.items.AucItems[1].Comment, QStringLiteral("typed"));
}

// Esc in the box leaves as Exit does: the comment stays as it was.
void TestCommentEditor::escActsAsExit() {
    Fixture f;
    QLineEdit* box = f.editor.commentBox();
    QTest::keyClicks(box, " typed");
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!f.editor.isVisible());
    QVERIFY(!f.t.ctx.items.CommentOpen);
    QCOMPARE(f.t.ctx.items.AucItems[1].Comment, QStringLiteral("old"));
}

// Opened again after Exit was clicked (the button kept the focus), while another window has the
// keyboard: what the user types at once goes into the comment box.
void TestCommentEditor::typingRightAfterOpeningLandsInTheBox() {
    Fixture f;
    QPushButton* exit = f.editor.button(2);
    exit->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(exit, Qt::LeftButton);
    QVERIFY(!f.editor.isVisible());
    // Reset by hand so that the second Add_Comment does not take the editor for still open.
    f.t.mainWindow.commentOpen = false;
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // Activation is asynchronous; without the wait the other window might not hold the keyboard
    // yet when the editor reopens.
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    elsewhere.setFocus();

    Add_Comment(f.t.ctx);
    QVERIFY(QTest::qWaitForWindowActive(&f.editor));
    // Keys go to whichever widget has the focus, not to the box directly, so a focus left on Exit
    // would make the test fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" and case"));
    QCOMPARE(f.editor.commentBox()->text(), QStringLiteral("old and case"));
    QVERIFY(elsewhere.text().isEmpty());
}

// QTEST_MAIN creates the QApplication that the widgets here need.
QTEST_MAIN(TestCommentEditor)
#include "tst_commenteditor.moc"
