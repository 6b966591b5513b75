#pragma once

#include <QString>

struct Context;

// The browser views of the menus, the toolbar and the grid: each opens a new browser window
// (BrowserPort) on its target.
namespace BrowserViews {
// The item-page address: Locale/CGI (ending in "/"), "ws/eBayISAPI.dll?ViewItem&item=" and the
// number, encoded. Nothing when the number is not all digits.
QString ItemPageAddress(const Context& ctx, const QString& itemNum);
// The site's item page of the number in ItemNumBox; nothing opens unless it is all digits.
void OpenItemPage(Context& ctx);
} // namespace BrowserViews
