/*
 * Runs the comment editor of one auction item, from choosing the item to writing its text back to
 * the list file. Add_Comment notes the item's number and asks the main window to show the editor;
 * Form_Load fills CommentTxt and a View, and Cmd_Click ends the session, with Form_KeyPress as a
 * shortcut to its "Add". Each of these three finds the item again through EditorItem, as an index
 * kept from the opening may no longer fit. CommentOpen is true from Form_Load until Cmd_Click lets
 * the editor close.
 */
#include "items/Comments.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "WindowLayout.h"
#include "items/ItemList.h"
#include "items/ListText.h"
#include "platform/Clipboard.h"
#include "platform/StatusLine.h"

namespace {

using namespace Catalogue::Options;

QSize screenOf(const Context& ctx) {
    return ctx.ports.mainWindow ? ctx.mainWindow().screenSize() : QSize();
}

} // namespace

void Add_Comment(Context& ctx) {
    Add_Comment(ctx, ctx.main.ItemNumBox.text());
}

void Add_Comment(Context& ctx, const QString& itemNum) {
    ItemsState& s = ctx.items;
    // An open editor keeps the item it shows.
    if (Comment::EditorOpen(ctx)) return;
    s.CommentItem = qint16(FindItemIndex(ctx, itemNum));
    // No match leaves the number empty, which is how the later steps know that the editor was
    // opened without an item.
    s.CommentItemNum = s.CommentItem > 0 ? s.AucItems[s.CommentItem].ItemNum : QString();
    if (ctx.ports.mainWindow) ctx.mainWindow().showCommentEditor();
}

namespace Comment {

bool EditorOpen(const Context& ctx) {
    // Either sign counts, as the window may still be visible after Cmd_Click has cleared the flag.
    return ctx.items.CommentOpen || (ctx.ports.mainWindow && ctx.mainWindow().commentEditorVisible());
}

QPoint Placement(std::optional<QPoint> stored, QSize editor, QSize screen) {
    QPoint p = stored.value_or(
        QPoint((screen.width() - editor.width()) / 2, (screen.height() - editor.height()) / 2));
    if (p.y() < 0) p.setY(0);
    if (p.y() > screen.height() - editor.height()) p.setY(screen.height() - editor.height());
    if (p.x() < 0) p.setX(0);
    // On a screen 1024 pixels wide, an editor 316 wide with a stored x of 900 moves to 708, the
    // last place that shows it whole.
    if (p.x() > screen.width() - editor.width()) p.setX(screen.width() - editor.width());
    return p;
}

int EditorItem(Context& ctx) {
    // An empty number is not looked up, so it cannot match an entry that has no number itself.
    if (ctx.items.CommentItemNum.isEmpty()) return 0;
    return FindItemIndex(ctx, ctx.items.CommentItemNum);
}

View Form_Load(Context& ctx, QSize editor) {
    ItemsState& s = ctx.items;
    View v;
    const int k = EditorItem(ctx);
    if (k < 1) {
        v.caption = kDesignCaption;
        v.itemName = QStringLiteral("None Selected");
        s.CommentTxt->clear();
    } else {
        const AuctionItem& item = s.AucItems[k];
        v.caption = kProgramTitle + QStringLiteral(" Item Comment - ") + item.ItemNum;
        s.CommentTxt->setText(item.Comment);
        v.itemName = item.Title;
        v.addEnabled = v.deleteEnabled = true;
    }
    v.autoComment = ReadSettingInteger(ctx, kAppName, Section, AutoComment, AutoCommentDefault) == 1;

    ctx.main.AutoAddOn = false;
    s.CommentOpen = true;
    // Emptied so that the tick pastes only what is copied after the editor opened.
    if (ctx.ports.clipboard) ctx.clipboard().clear();

    auto stored = [&](const char* key) -> std::optional<qint64> {
        // The empty default lets a missing position be told from a stored 0, which is a real place
        // at the screen's edge.
        return ReadSettingInteger(ctx, kAppName, Section, key, QString());
    };
    const auto left = stored(CommentPosLeft);
    const auto top = stored(CommentPosTop);
    const QSize screen = screenOf(ctx);
    std::optional<QPoint> at;
    // One stored coordinate is enough, the other is then centred by itself; with neither,
    // Placement centres both.
    if (left || top) {
        const QPoint centre((screen.width() - editor.width()) / 2, (screen.height() - editor.height()) / 2);
        at = QPoint(left ? int(*left / kTwipsPerPixel) : centre.x(),
                    top ? int(*top / kTwipsPerPixel) : centre.y());
    }
    v.position = Placement(at, editor, screen);
    return v;
}

void Form_Activate(Context& ctx) {
    General::SetOnTop(ctx, ctx.items.CommentHwnd, -1);
}

bool Form_KeyPress(Context& ctx, int KeyAscii, QPoint position) {
    // 13 is the carriage return. Enter on an empty text is not taken, so it cannot wipe a stored
    // comment.
    if (KeyAscii != 13 || ctx.items.CommentTxt->text().isEmpty() || EditorItem(ctx) < 1) return false;
    return Cmd_Click(ctx, 0, position);
}

bool Cmd_Click(Context& ctx, int Index, QPoint position) {
    ItemsState& s = ctx.items;
    const int k = EditorItem(ctx);
    // Without an item only "Exit" acts.
    if (Index != 2 && k < 1 && s.CommentItemNum.isEmpty()) return false;
    // The list keeps Windows-1252 only: said now, while the user can still change the text.
    if (Index == 0 && k >= 1 && ListText::RefuseUnkept(ctx, s.CommentTxt->text())) return false;

    if (ctx.ports.clipboard) ctx.clipboard().clear();
    // Form_Load switched the watch off whatever its state; it comes back only when the stored
    // option asks for it.
    if (ReadOptionFlag(ctx, QString::fromLatin1(AutoAdd), AutoAddDefault)) {
        ctx.main.AutoAddOn = true;
        ctx.main.MnuTitleAutoAddChecked = true;
    }
    s.CommentOpen = false;
    General::SetOnTop(ctx, s.CommentHwnd, 0);
    // Stored at every closing, "Exit" included, and multiplied by the factor that Form_Load
    // divides by.
    WriteSetting(ctx, kAppName, Section, CommentPosLeft, QString::number(position.x() * kTwipsPerPixel));
    WriteSetting(ctx, kAppName, Section, CommentPosTop, QString::number(position.y() * kTwipsPerPixel));

    // The item was deleted while the editor was open: nothing to write to.
    if (Index == 2 || k < 1) return true;
    if (Index == 0) {
        s.AucItems[k].Comment = s.CommentTxt->text();
        ctx.MsgLab().setText(s.CommentTxt->text());
    } else if (Index == 1) {
        s.AucItems[k].Comment.clear();
        ctx.MsgLab().setText(QStringLiteral("Comment Deleted...."));
    }
    // A reload after a failed save would drop the change the file could not take.
    if (!SaveItemListNow(ctx, false)) {
        // Replaces the success text set above. The editor closes all the same, with the change in
        // memory only.
        ctx.MsgLab().setText(Index == 1
                                 ? QStringLiteral("Comment Not Deleted - The Item List Could Not Be Saved")
                                 : QStringLiteral("Comment Not Saved - The Item List Could Not Be Saved"));
        return true;
    }
    // Reads the list anew, so k must not be used after this.
    Load_Auction_Items(ctx);
    return true;
}

void AutoComment_Click(Context& ctx, bool ticked) {
    WriteSetting(ctx, kAppName, Section, AutoComment, SettingValue::checkText(ticked));
}

} // namespace Comment
