#pragma once

#include "FakeClock.h"
#include "MockSite.h"
#include "TestContext.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"

#include <QStringList>

// The one fixture of the tests that talk to the local site: the site on 127.0.0.1 (port 0) on
// the fixture's clock, a test context with every site host pointed at it, the page channels open
// on a real session with short time-outs, and the operation log open. Real time by default (the
// clock tests need it); Time::Fake puts the program and the site on fake time that stands still
// while an exchange is on the wire, so the program's pauses cost nothing. Per-subsystem fixtures
// build on it.
struct LocalSite {
    enum class Time { Real, Fake };
    struct Setup {
        Time time = Time::Real;
        int transferTimeoutMs = 300;
        int exchangeLimitMs = 3000;
        bool openLog = true;
    };
    explicit LocalSite(Time time = Time::Real) : LocalSite(Setup{.time = time}) {}
    explicit LocalSite(const Setup& setup);
    ~LocalSite();

    // Every site host of ctx at the site, and, once its daytime server runs, every daytime
    // server too: for a context of the fixture's own or a whole program's.
    static bool pointAt(Context& ctx, const MockSite& site);
    // Starts the site's daytime server and points the context's daytime servers at it.
    bool startDaytime();

    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }
    // The operation log as written so far.
    QString logText() const;
    // True while one of the session's replies is still on its way.
    bool replyRunning();

    FakeClock clock;
    EventPump pump{clock};
    NetworkSession session;
    MockSite site;
    // After the ports it is given: its timers go before the pump they are on.
    TestContext t;
    // Every text the status line showed, in order.
    QStringList statusTexts;
};
