#pragma once

#include <QString>

struct Context;

// The Links and Searches menus: named addresses kept as the keys and values of the settings
// sections Links and Searches, shown sorted by name. Each list has a pair of menu arrays: the
// "Remove" submenu's entries and the opening entries. Names are the store's keys: compared
// without regard to case, the first spelling kept.

// The longest name the dialog takes.
inline constexpr int kLinkNameMaxLength = 30;

// Rebuild both menus of a list from its section; an empty or missing section leaves entry 0
// alone, with an empty caption.
void Load_Links_Menu(Context& ctx);
void Load_Search_Menu(Context& ctx);

// Links > "Add New Link" and Searches > "Add New Search": set LinkMode and show the dialog.
void MnuSubAddLink_Click(Context& ctx);
void MnuSubAddSearch_Click(Context& ctx);
// Open entry Index in a browser view, online, with the main window in the notification area
// (minimised when there is no tray host); a search goes through the Auto List command when
// AutoList is on. An empty entry does nothing.
void MnuSubLinks_Click(Context& ctx, int Index);
void MnuSubSearches_Click(Context& ctx, int Index);
// Ask, then delete entry Index from its section and rebuild that list's menus.
void MnuSubRemoveLink_Click(Context& ctx, int Index);
void MnuSubRemoveSearch_Click(Context& ctx, int Index);

// The dialog AddLink: what it shows for the current LinkMode, and its OK button.
namespace AddLink {
inline const QString kHint = QStringLiteral("Enter URL Below or Drag and Drop URL from Browser");
struct Texts {
    QString caption;
    QString urlLabel;
    QString nameLabel;
};
Texts Form_Load(const Context& ctx);
// Saves the address under the name (cut to kLinkNameMaxLength) in the LinkMode's section and
// rebuilds its menus: true, the dialog closes. An empty box says "Missing URL or Name!" and
// gives false. Texts are kept as typed.
bool cmdOK_Click(Context& ctx, const QString& url, const QString& name);
} // namespace AddLink
