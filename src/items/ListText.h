#pragma once

#include <QString>

struct Context;

// Text the item list keeps: its file holds Windows-1252 (the format stays), so characters
// outside the code page would come back as "?".
namespace ListText {

// A comment or category name with characters the list cannot hold, where the user typed it: a
// warning box "Text Not Saved" names them, and true (the text is refused).
bool RefuseUnkept(Context& ctx, const QString& text);

// A category of the settings and an item's Category name the same category when they are equal,
// or equal once the name has been through the list's code page (an older name the settings keep
// whole that the list holds with "?"). listName: CategoryInList(name), made once for many items.
inline bool SameCategory(const QString& itemCategory, const QString& name, const QString& listName) {
    return itemCategory == name || itemCategory == listName;
}
QString CategoryInList(const QString& name);

} // namespace ListText
