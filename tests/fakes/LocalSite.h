#pragma once

#include "FakeClock.h"
#include "MockSite.h"
#include "TestContext.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"

#include <QStringList>
#include <functional>

// Fake time for real sockets: it stands still while an exchange is on the wire (the real-time
// transfer time-outs bound that), so a reply arrives at the instant it was asked for however
// long the machine takes, and every other wait lets its time pass at once.
class WireClock : public FakeClock {
public:
    std::function<bool()> onTheWire = [] { return false; };
    void idleFor(qint64 ms) override;
};

// A test context wired to the local auction site: every site host points at it, the page and
// bid channels are open on a real session with short time-outs, and the operation log is open.
// Real time by default (the clock tests need it); Time::Fake puts the program and the site on
// one WireClock, so the program's pauses cost nothing.
struct LocalSite {
    enum class Time { Real, Fake };
    explicit LocalSite(Time time = Time::Real);
    ~LocalSite();

    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }
    // The operation log as written so far.
    QString logText() const;

    TestContext t;
    SystemClock realClock;
    WireClock fakeClock;
    Clock& clock;
    EventPump pump{clock};
    NetworkSession session;
    MockSite site;
    // Every text the status line showed, in order.
    QStringList statusTexts;
};
