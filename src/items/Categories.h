#pragma once

#include "items/CategoryName.h"
#include "platform/SettingsStore.h"

#include <QString>

struct Context;

// Categories: the keys of the settings section Categories ("1" marks the current one), the three
// category menus (Select, Delete, the item popup's "Move to") in sorted order, CurCategory (the
// current entry's index) and the window caption naming user and category.

// Sorts the rows of a listed section by key in place, without regard to case, in the user's
// collating order; keys equal apart from case keep their order. Returns MenuItems.
SettingsList& Sort_Menu(Context& ctx, SettingsList& MenuItems);

// Writes to the section, with "0", each category an item of the list names that the section lacks:
// settings lost or damaged must not leave items in a category no menu offers. At every start,
// once the list is read and before the menus are built.
void AddListedCategories(Context& ctx);
// Rebuilds the three menus from the section, finds the current category (the last holding "1"
// in sorted order, else the first), sets the caption and the check mark. An empty section
// changes nothing.
void Load_Categories_Menu(Context& ctx);
// Makes the category of entry Index current: ends a row flash, stores the choice, rebuilds the
// grid. Refused while busy.
void MnuSubSelectAucCat_Click(Context& ctx, int Index);
// Asks for a name, stores it and makes it current; an existing name is selected.
void MnuSubAddAucCat_Click(Context& ctx);
// After confirmation deletes the category of entry Index with all its items. Refused while busy
// or while a bid is pending; "Closed Items" and the last category are never deleted.
void MnuSubDeleteAucCat_Click(Context& ctx, int Index);
// Makes the next category current, from the last back to the first.
void Change_Category_Click(Context& ctx);
// Makes category CatName current (rebuilding the grid), selects the row of item Item and
// prepares it for flashing; the caller switches the flashing on. Refused while busy.
void SelectItem(Context& ctx, const QString& CatName, int Item);
