#pragma once

class QObject;
struct Context;

// Taking the main window out of sight for a view or the Auto List bar, and having it back: apart
// from MainForm.h, as the commands and views that do it stand below the start-up.

namespace Main {
// Minimises the window as the program does (into the tray when there is one), remembering
// where it stood, as every minimise does.
void MinimizeWindow(Context& ctx);
// A view was opened over the window that its command minimised: without a tray host that view
// brings the window back when it closes.
void ViewOpenedOverMinimized(Context& ctx);
// A browser view closed: the window it minimised comes back, where it stood.
void BrowserViewClosed(Context& ctx, const QObject* view);
} // namespace Main

// The tray menu's "Auto List": the window goes into the tray and the one Auto List bar shows.
void MnuTitleGrpAdd_Click(Context& ctx);
