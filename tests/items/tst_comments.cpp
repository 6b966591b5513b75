/*
 * Tests the logic behind the comment editor without a window: loading, the buttons, the Enter key,
 * placement and settings. Add_Comment calls a hook that runs Comment::Form_Load and keeps the
 * returned View, and the tests then call Cmd_Click or Form_KeyPress as a window would. Those two
 * return true when the editor is to close and false when it stays open. State passes through
 * ctx.items, where CommentTxt holds the text being edited and AucItems the stored comments.
 */
#include "TestContext.h"
#include "items/Comments.h"
#include "items/ItemList.h"

#include <QTest>

namespace {

struct Fixture {
    // Builds items 7001 and 7002 with comments "note 1" and "note 2", found at indexes 1 and 2 of
    // AucItems. They are saved at once, so a test that loads the list again has a file to read.
    Fixture() {
        for (int n = 1; n <= 2; ++n) {
            AuctionItem a;
            a.ItemNum = QString::number(7000 + n);
            a.Title = QStringLiteral("Item %1").arg(n);
            a.Comment = QStringLiteral("note %1").arg(n);
            t.ctx.items.AucItems.append(a);
        }
        t.ctx.items.ItemCount = 2;
        Save_Auction_Items(t.ctx, false);
        // The fake editor opens as the window's would: it loads itself.
        t.mainWindow.onCommentEditor = [this] { view = Comment::Form_Load(t.ctx, QSize(316, 146)); };
    }
    // Goes through Add_Comment, so while an editor is already open the hook does not run and view
    // keeps its earlier value.
    void open(const QString& number) {
        t.ctx.main.ItemNumBox.setText(number);
        Add_Comment(t.ctx);
    }
    void option(const char* key, const char* value) { t.settings.setValue("TQRev12", "Options", key, value); }
    std::optional<QString> option(const char* key) const {
        return t.settings.value("TQRev12", "Options", key);
    }

    TestContext t;
    Comment::View view;
};

} // namespace

// Qt Test calls a slot ending in _data first and runs the slot of the same name once for each row
// it adds.
class TestComments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadForAnItem();
    void loadWithoutAnItem();
    void buttons_data();
    void buttons();
    void enterKey_data();
    void enterKey();
    void watchResumesBySetting_data();
    void watchResumesBySetting();
    void openEditorKeepsItsItem();
    void editorFollowsItsItemThroughAResort();
    void placement_data();
    void placement();
    void storedPlaceIsUsed();
    void autoCommentBox();
    void textTheListCannotHoldIsRefused_data();
    void textTheListCannotHoldIsRefused();
};

void TestComments::textTheListCannotHoldIsRefused_data() {
    QTest::addColumn<bool>("enter"); // Enter, else the Add button
    QTest::newRow("Add") << false;
    QTest::newRow("Enter") << true;
}

// Add and Enter must refuse alike: both return false, give one message and leave the editor open.
// The message lists just the characters that cannot be kept, so the check mark is named and the
// accented e is not.
void TestComments::textTheListCannotHoldIsRefused() {
    QFETCH(bool, enter);
    Fixture f;
    Context& ctx = f.t.ctx;
    f.open("7001");
    ctx.items.CommentTxt->setText(QString::fromUtf8("boxed \u2713, caf\u00e9"));
    QVERIFY(
        !(enter ? Comment::Form_KeyPress(ctx, 13, QPoint(2, 3)) : Comment::Cmd_Click(ctx, 0, QPoint(2, 3))));
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages[0].title, QStringLiteral("Text Not Saved"));
    QCOMPARE(f.t.dialogs.messages[0].text,
             QString::fromUtf8("These characters cannot be kept in the item list: \u2713"));
    // The editor stays open with the text, and the comment is as it was.
    QVERIFY(ctx.items.CommentOpen);
    QCOMPARE(ctx.items.CommentTxt->text(), QString::fromUtf8("boxed \u2713, caf\u00e9"));
    QCOMPARE(ctx.items.AucItems[1].Comment, QStringLiteral("note 1"));
    // What the list can hold goes in.
    ctx.items.CommentTxt->setText(QString::fromUtf8("boxed, caf\u00e9 \u20ac5"));
    // The same editor is still open, so the corrected text can be added without opening it again.
    // Loading from the file then shows that the accented e and the euro sign survive the saving.
    QVERIFY(Comment::Cmd_Click(ctx, 0, QPoint(2, 3)));
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.AucItems[1].Comment, QString::fromUtf8("boxed, caf\u00e9 \u20ac5"));
}

// Opening the editor pauses the watch: AutoAddOn goes off while the menu's check mark stays, and
// the clipboard is emptied.
void TestComments::loadForAnItem() {
    Fixture f;
    f.option("AutoComment", "1");
    f.t.clipboard.content = QStringLiteral("123456789");
    f.t.ctx.main.AutoAddOn = true;
    f.t.ctx.main.MnuTitleAutoAddChecked = true;
    f.open("7002");
    QCOMPARE(f.t.mainWindow.dialogs, QStringList({"Comment"}));
    QCOMPARE(f.view.caption, QStringLiteral("Tessaly Quillon II Item Comment - 7002"));
    QCOMPARE(f.view.itemName, QStringLiteral("Item 2"));
    QVERIFY(f.view.addEnabled && f.view.deleteEnabled && f.view.autoComment);
    QCOMPARE(f.t.ctx.items.CommentTxt->text(), QStringLiteral("note 2"));
    QCOMPARE(f.t.ctx.items.CommentItem, qint16(2));
    QVERIFY(f.t.ctx.items.CommentOpen);
    QVERIFY(!f.t.ctx.main.AutoAddOn);
    QVERIFY(f.t.ctx.main.MnuTitleAutoAddChecked);
    QVERIFY(f.t.clipboard.content.isEmpty());
    // With no stored place the window is centred on the 1280 by 1024 screen, here at (482, 439).
    QCOMPARE(f.view.position, QPoint((1280 - 316) / 2, (1024 - 146) / 2));
}

// A number that is not in the list still opens the editor, but with item index 0, the text cleared
// and Add and Delete disabled.
void TestComments::loadWithoutAnItem() {
    Fixture f;
    f.t.ctx.items.CommentTxt->setText("left over");
    f.open("9999");
    QCOMPARE(f.view.caption, QStringLiteral("Tessaly Quillon II - Item Comment"));
    QCOMPARE(f.view.itemName, QStringLiteral("None Selected"));
    QVERIFY(!f.view.addEnabled && !f.view.deleteEnabled && !f.view.autoComment);
    QCOMPARE(f.t.ctx.items.CommentTxt->text(), QString());
    QCOMPARE(f.t.ctx.items.CommentItem, qint16(0));
    // Only Exit acts; it still stores the place.
    QVERIFY(!Comment::Cmd_Click(f.t.ctx, 0, QPoint(10, 20)));
    QVERIFY(f.t.ctx.items.CommentOpen);
    QVERIFY(Comment::Cmd_Click(f.t.ctx, 2, QPoint(10, 20)));
    QVERIFY(!f.t.ctx.items.CommentOpen);
    // Positions are stored at 15 units to the pixel, so (10, 20) becomes 150 and 300.
    QCOMPARE(f.option("CommentPosLeft"), std::optional<QString>("150"));
    QCOMPARE(f.option("CommentPosTop"), std::optional<QString>("300"));
}

void TestComments::buttons_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("status");
    QTest::newRow("Add") << 0 << "boxed, mint"
                         << "boxed, mint";
    QTest::newRow("Delete") << 1 << ""
                            << "Comment Deleted....";
    QTest::newRow("Exit") << 2 << "note 1"
                          << "before";
}

// Each of the three buttons closes the editor and empties the clipboard. They differ in the
// comment and in the status line: Add shows the new comment there, Delete its own message, and
// Exit leaves "before" in place.
void TestComments::buttons() {
    QFETCH(int, index);
    QFETCH(QString, comment);
    Fixture f;
    Context& ctx = f.t.ctx;
    f.open("7001");
    f.t.status.setText("before");
    ctx.items.CommentTxt->setText("boxed, mint");
    f.t.clipboard.content = QStringLiteral("copied");
    QVERIFY(Comment::Cmd_Click(ctx, index, QPoint(2, 3)));
    QCOMPARE(ctx.items.AucItems[1].Comment, comment);
    QTEST(f.t.status.text(), "status");
    QVERIFY(!ctx.items.CommentOpen);
    QVERIFY(f.t.clipboard.content.isEmpty());
    QCOMPARE(f.t.window.calls.last().second, 0);
    // Add and Delete are saved; the list is read back from the file.
    ctx.items.AucItems[1].Comment = QStringLiteral("unsaved");
    Load_Auction_Items(ctx);
    QCOMPARE(ctx.items.AucItems[1].Comment, comment);
}

// Key 13 is Enter. It is taken only with an item and some text, so Enter on an empty box cannot
// wipe a comment; that is left to Delete.
void TestComments::enterKey_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("taken");
    QTest::newRow("enter with text") << "7001"
                                     << "new" << 13 << true;
    QTest::newRow("enter, empty") << "7001"
                                  << "" << 13 << false;
    QTest::newRow("enter, no item") << "9999"
                                    << "new" << 13 << false;
    QTest::newRow("other key") << "7001"
                               << "new" << 65 << false;
}

void TestComments::enterKey() {
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, taken);
    Fixture f;
    f.open(number);
    f.t.ctx.items.CommentTxt->setText(text);
    QCOMPARE(Comment::Form_KeyPress(f.t.ctx, key, QPoint()), taken);
    // A key that is not taken leaves the editor open, and the stored comment is untouched.
    QCOMPARE(f.t.ctx.items.CommentOpen, !taken);
    QCOMPARE(f.t.ctx.items.AucItems[1].Comment, taken ? text : QStringLiteral("note 1"));
}

void TestComments::watchResumesBySetting_data() {
    QTest::addColumn<QString>("autoAdd");
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << "1" << true;
    QTest::newRow("off") << "0" << false;
}

// On closing, the watch follows the stored AutoAdd option, and the menu's check mark is set to
// match.
void TestComments::watchResumesBySetting() {
    QFETCH(QString, autoAdd);
    QFETCH(bool, on);
    Fixture f;
    f.t.settings.setValue("TQRev12", "Options", "AutoAdd", autoAdd);
    f.open("7001");
    Comment::Cmd_Click(f.t.ctx, 2, QPoint());
    QCOMPARE(f.t.ctx.main.AutoAddOn, on);
    QCOMPARE(f.t.ctx.main.MnuTitleAutoAddChecked, on);
}

// A second request while the editor is open is ignored: no dialog is opened, and the text still
// goes to item 7001, not to 7002.
void TestComments::openEditorKeepsItsItem() {
    Fixture f;
    f.open("7001");
    f.t.mainWindow.dialogs.clear();
    f.open("7002");
    QVERIFY(f.t.mainWindow.dialogs.isEmpty());
    QCOMPARE(f.t.ctx.items.CommentItem, qint16(1));
    f.t.ctx.items.CommentTxt->setText("for one");
    Comment::Cmd_Click(f.t.ctx, 0, QPoint());
    QCOMPARE(f.t.ctx.items.AucItems[1].Comment, QStringLiteral("for one"));
    QCOMPARE(f.t.ctx.items.AucItems[2].Comment, QStringLiteral("note 2"));
}

void TestComments::editorFollowsItsItemThroughAResort() {
    Fixture f;
    Context& ctx = f.t.ctx;
    f.open("7001");
    // After the swap 7001 sits at index 2. The editor finds its item by number, so "moved" lands
    // there and not at the index it was opened with.
    std::swap(ctx.items.AucItems[1], ctx.items.AucItems[2]);
    ctx.items.CommentTxt->setText("moved");
    Comment::Cmd_Click(ctx, 0, QPoint());
    QCOMPARE(ctx.items.AucItems[2].Comment, QStringLiteral("moved"));
    QCOMPARE(ctx.items.AucItems[1].Comment, QStringLiteral("note 2"));

    // Deleted meanwhile: the editor closes and writes nothing.
    f.t.mainWindow.commentOpen = false;
    f.open("7002");
    QCOMPARE(ctx.items.CommentItemNum, QStringLiteral("7002"));
    // Removes 7002, the item being edited, and 7001 moves down to index 1. Writing by the old
    // index would put "lost" into the wrong item.
    ctx.items.AucItems.remove(1);
    ctx.items.ItemCount = 1;
    ctx.items.CommentTxt->setText("lost");
    QVERIFY(Comment::Cmd_Click(ctx, 0, QPoint()));
    QCOMPARE(ctx.items.AucItems[1].Comment, QStringLiteral("moved"));
    QVERIFY(!ctx.items.CommentOpen);
}

// A stored place is held within the screen so that the whole window shows. On 800 by 600 the
// furthest corner is (484, 454), and negative values become 0.
void TestComments::placement_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("on the screen") << QPoint(100, 200) << QPoint(100, 200);
    QTest::newRow("above and left") << QPoint(-50, -20) << QPoint(0, 0);
    QTest::newRow("below and right") << QPoint(1200, 900) << QPoint(800 - 316, 600 - 146);
}

void TestComments::placement() {
    QFETCH(QPoint, stored);
    QTEST(Comment::Placement(stored, QSize(316, 146), QSize(800, 600)), "placed");
    // No stored place means centred: (800 - 316) / 2 = 242 and (600 - 146) / 2 = 227.
    QCOMPARE(Comment::Placement(std::nullopt, QSize(316, 146), QSize(800, 600)), QPoint(242, 227));
}

void TestComments::storedPlaceIsUsed() {
    Fixture f;
    f.t.mainWindow.screen = QSize(800, 600);
    f.option("CommentPosLeft", "18000"); // 1200 px: off a smaller screen
    f.option("CommentPosTop", "1500");
    f.open("7001");
    // Each axis is held on its own: 1200 is pulled back to 484, while the top, 1500 / 15 = 100,
    // fits and is kept.
    QCOMPARE(f.view.position, QPoint(800 - 316, 100));
}

// The box is stored at the click, with no editor open, and clearing it writes "0" rather than
// removing the option.
void TestComments::autoCommentBox() {
    Fixture f;
    Comment::AutoComment_Click(f.t.ctx, true);
    QCOMPARE(f.option("AutoComment"), std::optional<QString>("1"));
    Comment::AutoComment_Click(f.t.ctx, false);
    QCOMPARE(f.option("AutoComment"), std::optional<QString>("0"));
}

// No widget is created here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestComments)
#include "tst_comments.moc"
