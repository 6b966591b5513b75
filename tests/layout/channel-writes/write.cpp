// Compiled at configure time, once per case: each case but the first writes the page channel's
// state from outside src/site and must not compile.
#include "Context.h"
#include "site/PageChannel.h"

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
#endif
    return true;
}
