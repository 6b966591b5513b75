#pragma once

#include "MockSite.h"
#include "TestContext.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"

#include <QStringList>

// A test context wired to the local auction site: every site host points at it, the page and
// bid channels are open on a real session with short time-outs, and the operation log is open.
// Network waits run on the real clock: a fake one and real sockets do not mix.
struct LocalSite {
    LocalSite();
    ~LocalSite();

    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }
    // The operation log as written so far.
    QString logText() const;

    TestContext t;
    SystemClock clock;
    EventPump pump{clock};
    NetworkSession session;
    MockSite site;
    // Every text the status line showed, in order.
    QStringList statusTexts;
};
