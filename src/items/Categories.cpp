/*
 * Keeps the auction categories, stored as keys of one settings section, in step with three menus,
 * the current index and the item grid. Load_Categories_Menu sorts the keys and writes the same
 * captions in the same order to the three menus, so one index means one category in all of them
 * and in CurCategory. Adding and deleting change the section, have the menus rebuilt from it and
 * then, where the current category changes, go through MnuSubSelectAucCat_Click, which moves the
 * mark "1" and reloads the grid. Items refer to their category by name, so a new sort order leaves
 * them valid.
 */
#include "items/Categories.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "Waits.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ListText.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace {

using namespace Catalogue::Categories;

// Not yet found while the menus are rebuilt.
constexpr qint16 kNoCurrent = 9999;

// Pointers into the context, so a loop over them changes the real menus. A menu left out here
// would keep its old entries, and its indexes would no longer fit CurCategory.
QList<MenuArray*> categoryMenus(Context& ctx) {
    return {&ctx.main.MnuSubSelectAucCat, &ctx.main.MnuSubDeleteAucCat, &ctx.main.MnuSubPopupCats};
}

void setCaption(Context& ctx, const QString& name) {
    ctx.main.Caption.setText(CategoryCaption(ctx, name));
}

} // namespace

SettingsList& Sort_Menu(Context& ctx, SettingsList& MenuItems) {
    if (MenuItems.size() < 2) return MenuItems;
    // The order follows the user's locale, so the same keys can get other indexes under another
    // one; the section therefore marks the current category by its key.
    QCollator collator(ctx.timeLocale().locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(MenuItems.begin(), MenuItems.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return MenuItems;
}

void AddListedCategories(Context& ctx) {
    // The store tells its keys apart without regard to case; a name the list holds with "?" for
    // what its code page lacks is that key's category too.
    QSet<QString> known;
    // A section that cannot be listed counts as empty, so each category named by an item is
    // written anew.
    for (const auto& row : ListSection(ctx, kAppName, Section).value_or(SettingsList())) {
        known.insert(row.first.toCaseFolded());
        known.insert(ListText::CategoryInList(row.first).toCaseFolded());
    }
    const ItemsState& s = ctx.items;
    // Items are numbered from 1. The smaller bound keeps the loop inside the list when count and
    // list disagree: a count of 5 with 4 entries stops at index 3.
    const int last = std::min<int>(s.ItemCount, s.AucItems.size() - 1);
    for (int i = 1; i <= last; ++i) {
        const QString& name = s.AucItems[i].Category;
        if (name.isEmpty()) continue;
        const QString folded = name.toCaseFolded();
        if (known.contains(folded)) continue;
        // Noted at once, so a second item of the same category, in whatever case, writes nothing
        // more.
        known.insert(folded);
        WriteSetting(ctx, kAppName, Section, name, QString::fromLatin1(Other));
    }
}

void Load_Categories_Menu(Context& ctx) {
    std::optional<SettingsList> rows = ListSection(ctx, kAppName, Section);
    if (!rows || rows->isEmpty()) return;
    Sort_Menu(ctx, *rows);

    const auto menus = categoryMenus(ctx);
    // Entry 0 stays and only gets a new caption below; the others are created again from 1, so
    // three keys give entries 0, 1 and 2.
    for (MenuArray* menu : menus)
        menu->removeAfterFirst();

    qint16 current = kNoCurrent;
    for (int i = 0; i < rows->size(); ++i) {
        for (MenuArray* menu : menus) {
            if (i > 0) menu->create(i);
            menu->setCaption(i, rows->at(i).first);
        }
        // A later mark overwrites an earlier one: Books "1", Coins "0" and Stamps "1" make the
        // index 2.
        if (rows->at(i).second == QLatin1String(Current)) current = qint16(i);
    }
    ctx.items.CurCategory = current == kNoCurrent ? 0 : current;

    // Reads the caption at CurCategory, so the menus and the index must both be set by now.
    setCaption(ctx, CurrentCategoryName(ctx));
    MenuArray& select = ctx.main.MnuSubSelectAucCat;
    for (int i = 0; i < select.count(); ++i)
        select.setChecked(i, false);
    select.setChecked(ctx.items.CurCategory, true);
}

void MnuSubSelectAucCat_Click(Context& ctx, int Index) {
    if (PageChannel::refuseWhileBusy(ctx)) return;
    MenuArray& select = ctx.main.MnuSubSelectAucCat;
    if (!select.exists(Index)) return;
    // Stopped before Load_ItemGrid replaces the rows.
    if (ctx.bidding.FlashOn) StopRowFlash(ctx);

    setCaption(ctx, select.caption(Index));
    // Every named key goes back to "0" before the chosen one gets "1", so one mark is left. With
    // three categories and Index 1, three "0" writes are followed by "1" for the second.
    for (int i = 0; i < select.count(); ++i) {
        select.setChecked(i, false);
        // The empty entry 0 of a store without categories is no category to write.
        if (!select.caption(i).isEmpty())
            WriteSetting(ctx, kAppName, Section, select.caption(i), QString::fromLatin1(Other));
    }
    select.setChecked(Index, true);
    if (!select.caption(Index).isEmpty())
        WriteSetting(ctx, kAppName, Section, select.caption(Index), QString::fromLatin1(Current));
    ctx.items.CurCategory = qint16(Index);
    Load_ItemGrid(ctx);
}

void MnuSubAddAucCat_Click(Context& ctx) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
    General::SetOnTop(ctx, ctx.main.MainHwnd, 0);
    const std::optional<QString> answer = ctx.dialogs().input(QStringLiteral("Enter New Category Name."),
                                                              QStringLiteral("Add Category"), QString());
    if (!answer || answer->isEmpty()) return;
    const QString& name = *answer;
    // Its items keep the name in the list, which holds Windows-1252 only.
    if (ListText::RefuseUnkept(ctx, name)) return;

    // An existing key that held "1" loses it here too; the selection at the end gives it back.
    WriteSetting(ctx, kAppName, Section, name, QString::fromLatin1(Other));
    Load_Categories_Menu(ctx);

    // The store does not tell keys apart by case: a name that differs from an existing one only
    // in case was written to that one, which is then the one to select.
    const MenuArray& select = ctx.main.MnuSubSelectAucCat;
    // When the section lists nothing, keys is 0 and no entry is selected, as the menus then stand
    // for no stored key.
    const int keys = int(ListSection(ctx, kAppName, Section).value_or(SettingsList()).size());
    const int n = std::min(keys, select.count());
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
        if (select.caption(i) == name) found = i;
    // Runs only when the exact search found nothing: "coins" typed where "Coins" is stored is
    // found here.
    for (int i = 0; i < n && found < 0; ++i)
        if (select.caption(i).compare(name, Qt::CaseInsensitive) == 0) found = i;
    if (found >= 0) MnuSubSelectAucCat_Click(ctx, found);
}

void MnuSubDeleteAucCat_Click(Context& ctx, int Index) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
    if (PageChannel::refuseWhileBidPending(ctx)) return;
    const MenuArray& del = ctx.main.MnuSubDeleteAucCat;
    if (del.count() == 1 || !del.exists(Index)) return;
    const QString name = del.caption(Index);
    if (name == QLatin1String(ClosedItemsCategory)) {
        ctx.MsgLab().setText(QStringLiteral("You Can not Delete This Category !"));
        return;
    }

    Dialogs::Message question;
    question.title = QStringLiteral("Delete Category");
    question.text = QStringLiteral("WARNING! ALL AUCTION ITEMS IN THIS CATEGORY WILL BE DELETED. ") +
                    QStringLiteral("\r\n\r\n") + QStringLiteral("DELETE CATEGORY ") + u'"' + name + u'"';
    question.buttons = Dialogs::Buttons::YesNo;
    question.icon = Dialogs::Icon::Warning;
    question.defaultButton = Dialogs::Answer::No;
    question.systemModal = true;
    if (ctx.dialogs().message(question) != Dialogs::Answer::Yes) return;
    // The answer let events run: a bid may have started meanwhile.
    if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) return;

    const bool wasCurrent = Index == ctx.items.CurCategory;
    ItemsState& s = ctx.items;
    // Entry 0 is carried over so that the kept items still start at 1. Of five items with two in
    // this category, kept ends with four entries and ItemCount with 3.
    AuctionItemList kept(1);
    kept[0] = s.AucItems.value(0);
    const int last = std::min<int>(s.ItemCount, s.AucItems.size() - 1);
    const QString listName = ListText::CategoryInList(name);
    for (int i = 1; i <= last; ++i)
        if (!ListText::SameCategory(s.AucItems[i].Category, name, listName)) kept.append(s.AucItems[i]);
    // Held until the save has succeeded; list and count have to go back together.
    AuctionItemList before = s.AucItems;
    const qint16 countBefore = s.ItemCount;
    s.AucItems = kept;
    s.ItemCount = qint16(kept.size() - 1);

    if (!SaveItemListNow(ctx, false)) {
        // The file still holds the items: a reload would bring them back unseen and still armed.
        // The category stays, with its items, until a save can take the change.
        s.AucItems = std::move(before);
        s.ItemCount = countBefore;
        Load_ItemGrid(ctx);
        ctx.MsgLab().setText(QStringLiteral("Category Not Deleted - The Item List Could Not Be Saved"));
        return;
    }
    Load_Auction_Items(ctx);
    Load_ItemGrid(ctx);
    // The key goes only after the items have left the file, so an interruption in between leaves
    // an empty category and not items without one.
    RemoveSetting(ctx, kAppName, Section, name);
    Load_Categories_Menu(ctx);
    // The deleted key took the mark with it, so entry 0 is selected in full, which stores its "1"
    // and loads its grid. Otherwise the mark is still in the section and the rebuild has found its
    // new index.
    if (wasCurrent) MnuSubSelectAucCat_Click(ctx, 0);
    ctx.MsgLab().setText(QStringLiteral("Category Deleted...."));
}

void Change_Category_Click(Context& ctx) {
    if (PageChannel::refuseWhileBusy(ctx)) return;
    const MenuArray& select = ctx.main.MnuSubSelectAucCat;
    const int cur = ctx.items.CurCategory;
    // With entries 0 to 3, index 1 goes to 2 and index 3 back to 0; a negative index also gives 0.
    MnuSubSelectAucCat_Click(ctx, (cur >= select.lastIndex() || cur < 0) ? 0 : cur + 1);
}

void SelectItem(Context& ctx, const QString& CatName, int Item) {
    if (PageChannel::refuseWhileBusy(ctx)) return;
    const MenuArray& menu = ctx.main.MnuSubSelectAucCat;
    for (int i = 0; i < menu.count(); ++i) {
        if (menu.caption(i) == CatName) {
            MnuSubSelectAucCat_Click(ctx, i);
            break;
        }
    }
    // Also reached when no caption matches CatName exactly; the current category then stays as it
    // is.
    selectItemRow(ctx, Item);
}
