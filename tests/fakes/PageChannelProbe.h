#pragma once

#ifndef TQ_PAGE_CHANNEL_PROBE
#error "PageChannelProbe is for the tests' build: link tq_fakes"
#endif

#include "Context.h"
#include "site/PageChannel.h"

// Puts the page channel in states no public call makes, for the tests that stand for another
// requester or take the channel down with the harness around it. Keep its uses few.
struct PageChannelProbe {
    // Another requester's exchange is open (sent, reply not yet taken).
    static void setExchangeOpen(Context& ctx, bool open) { ctx.site().PageExchangeOpen_ = open; }
    // The transfer itself, for a test that sends on it directly.
    static TransferChannel* transfer(Context& ctx) { return ctx.site().ITCUpdate_.get(); }
    // A page the test holds is what the readers of the channel's reply read (PageText).
    static void holdPage(Context& ctx, const QString& page) { ctx.site().PageText_ = page; }
    // Destroys the transfer before the session it runs on.
    static void closeChannel(Context& ctx) { ctx.site().ITCUpdate_.reset(); }
};
