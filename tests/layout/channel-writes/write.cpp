// Compiled at configure time, once per case: each case but 0 and 10 writes the page channel's
// state from outside src/site and must not compile. Case 10 is case 9 with the tests' switch: the
// probe compiles there, so case 9 fails for want of the switch alone.
#include "Context.h"
#include "site/PageChannel.h"

#if TQ_CASE == 9 || TQ_CASE == 10
// A probe of its own outside the tests: befriended only where the tests' switch is set (10).
struct PageChannelProbe {
    static void busy(Context& ctx) { ctx.site().DLBusy_ = true; }
};
#endif

bool touch(Context& ctx) {
#if TQ_CASE == 0
    // What any subsystem may do: read the state under its names.
    const site::PageChannel& channel = ctx.site();
    return channel.DLBusy() || channel.Updating() || channel.PageExchangeOpen() || channel.DLDone() ||
           channel.PageText().isEmpty() || channel.Sessions().SignInRunning;
#elif TQ_CASE == 1
    ctx.site().DLBusy_ = true;
#elif TQ_CASE == 2
    ctx.items.DLBusy = true;
#elif TQ_CASE == 3
    ctx.site().Updating_ = true;
#elif TQ_CASE == 4
    ctx.site().PageText_.clear();
#elif TQ_CASE == 5
    ctx.site().Sessions_.SignInRunning = true;
#elif TQ_CASE == 6
    bool& busy = ctx.site().DLBusy();
    busy = true;
#elif TQ_CASE == 7
    ctx.site().PageExchangeOpen_ = false;
#elif TQ_CASE == 8
    ctx.site().DLDone_ = true;
#elif TQ_CASE == 9 || TQ_CASE == 10
    PageChannelProbe::busy(ctx);
#endif
    return true;
}
