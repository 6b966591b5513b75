/*
 * Builds the context from the fakes beside it, which it reaches through pointers, so they must
 * outlive it.
 */
#include "TestContext.h"

#include "mainwindow/MainForm.h"

namespace {
Ports portsOf(TestContext& t) {
    Ports p;
    p.clock = &t.clock;
    p.pump = &t.pump;
    p.settings = &t.settings;
    p.sound = &t.sound;
    p.dialogs = &t.dialogs;
    p.window = &t.window;
    p.timeLocale = &t.timeLocale;
    p.status = &t.status;
    p.protector = &t.protector;
    p.clipboard = &t.clipboard;
    p.mainWindow = &t.mainWindow;
    p.browser = &t.browser;
    p.daytime = &t.daytime;
    p.starter = &t.starter;
    return p;
}
} // namespace

// ctx is declared last in the struct, so the fakes and the temporary folder exist before portsOf
// and Paths use them, and are destroyed after it.
TestContext::TestContext(const QTimeZone& zone, const QLocale& locale)
    : timeLocale(zone, locale), ctx(portsOf(*this), Paths(dir.path())) {
    TestSite::refuseAll(ctx);
    mainWindow.onRewriteToolbarTips = [this] {
        Main::SetUpdateAllToolTip(ctx);
        Main::SetSetClockToolTip(ctx);
    };
}
