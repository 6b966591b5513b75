#pragma once

#include <QString>

struct Context;

// The browser views of the menus, the toolbar and the grid: each opens a new browser window
// (BrowserPort) on its target. Every value put into an address is encoded.
namespace BrowserViews {
// ItemPageAddress and OpenItemPage, the grid's view, are in items/GridClicks.h.
// The help manual's file, as a file URL with the anchor when one is given.
QString HelpManualTarget(const Context& ctx, const QString& anchor = QString());
// The feedback page of a user on the feedback host.
QString FeedbackAddress(const Context& ctx, const QString& userId);
} // namespace BrowserViews

// Help > "Getting Started" (also after the first-run wizard).
void MnuSubGS_Click(Context& ctx);
// Help > "Help Manual" (F1); the settings tabs open it at their anchor.
void MnuSubHelpManual_Click(Context& ctx, const QString& anchor = QString());
// View > "Archived Items": a saved page chosen in the Open dialog. Refused while busy.
void MnuSubArchivedItems_Click(Context& ctx);
// View > "Bid Results" and "Item Page": the saved pages of the number in ItemNumBox. Refused
// while busy; nothing for an empty box; a text that is not a number names no saved page.
void MnuSubBidResults_Click(Context& ctx);
void MnuSubItemPage_Click(Context& ctx);
// View > "Display My Current Listings".
void MnuSubMyListings_Click(Context& ctx);
// Feedback > "High Bidders Feedback", "Sellers Feedback" (the selected item; nothing without
// one) and "My Feedback".
void MnuSubHighBidderFeedback_Click(Context& ctx);
void MnuSubSellerFeedback_Click(Context& ctx);
void MnuSubMyFeedback_Click(Context& ctx);
// The toolbar's Home and Search views; the search view first minimises the main window, and
// with Options/AutoList on shows the Auto List bar.
void Open_Home_Page(Context& ctx);
void Open_Search_Page(Context& ctx);
