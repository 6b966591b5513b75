#pragma once

#include "mainwindow/Minimize.h"

#include <QString>

struct Context;

// The toolbar's dispatcher, the item popup's commands and the File and tray menu commands that
// do their own work.

// key: the button's key ("BidSetup", "UpdateItem", "UpdateAll", "ViewItem", "Home", "Search",
// "Add", "DeleteItem", "SetClock", "Setup").
void Toolbar1_ButtonClick(Context& ctx, const QString& key);

void MnuSubPopupSetupBid_Click(Context& ctx);
void MnuSubPopupComment_Click(Context& ctx);
void MnuSubPopupDelete_Click(Context& ctx);
// Moves the selected rows to the category of entry Index of the "Move to" menu.
void MnuSubPopupCats_Click(Context& ctx, int Index);

// Restores the list from "Saved Items/Auction Items.bak" after a confirmation; the list file is
// replaced only when the backup reads whole.
void MnuTitleRestoreBakup_Click(Context& ctx);
// Switches the autostart entry; the tick and Options/AutoRun follow only a change that was made.
void MnuAutoRun_Click(Context& ctx);
// Switches the clipboard watch.
void MnuTitleAutoAdd_Click(Context& ctx);
