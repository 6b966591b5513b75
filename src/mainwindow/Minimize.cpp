/*
 * Hides the main window for a view and brings it back. MinimizedByView links the two halves: it is
 * set when a view opens over the hidden window and matched when a view closes.
 */
#include "mainwindow/Minimize.h"

#include "Context.h"
#include "MainWindowPort.h"

namespace Main {

void MinimizeWindow(Context& ctx) {
    MainWindowPort& w = ctx.mainWindow();
    if (w.isVisible()) {
        const QPoint at = w.position();
        // Read only while visible, so minimising a hidden window keeps the remembered place.
        ctx.main.WinTop = at.y();
        ctx.main.WinLeft = at.x();
    }
    w.minimize();
}

void ViewOpenedOverMinimized(Context& ctx) {
    MainState& m = ctx.main;
    if (m.TrayHostAvailable || !ctx.ports.mainWindow || ctx.mainWindow().isVisible()) return;
    m.MinimizedByView = m.ItemBrowser;
}

void BrowserViewClosed(Context& ctx, const QObject* view) {
    MainState& m = ctx.main;
    if (!view || view != m.MinimizedByView.data()) return;
    // Cleared before the checks, so one view restores at most once.
    m.MinimizedByView = nullptr;
    if (m.ProgramEnded || !ctx.ports.mainWindow) return;
    MainWindowPort& w = ctx.mainWindow();
    if (w.isVisible()) return;
    w.showNormal();
    w.activate();
}

} // namespace Main

void MnuTitleGrpAdd_Click(Context& ctx) {
    Main::MinimizeWindow(ctx);
    ctx.mainWindow().showGroupItemAdd();
}
