#include "BidState.h"

#include "Context.h"
#include "bidding/BidPage.h"
#include "items/AddItem.h"
#include "items/AdultLogin.h"
#include "items/ItemRefresh.h"
#include "items/ItemStats.h"
#include "PageChannel.h"
#include "items/PageParser.h"
#include "items/SignIn.h"
#include "platform/EventPump.h"

BidEngineLinks::BidEngineLinks()
    : BidSignIn([](Context& ctx, const QString& user) { return General::BidSignInOutcome(ctx, user); }),
      AdultSignIn([](Context& ctx, const QString& user) {
          ctx.items.AdultResult.clear();
          if (user.isEmpty())
              ITCAdultLogin(ctx);
          else
              ITCAdultLogin(ctx, user);
          ctx.pump().waitUntil([&ctx] { return !ctx.items.AdultResult.isEmpty(); },
                               PageChannel::waitLimitMs(ctx));
          return ctx.items.AdultResult == QLatin1String("Yes");
      }),
      ChkAdultLoginTitle([](Context& ctx, const QString& page) { return ::ChkAdultLoginTitle(ctx, page); }),
      FindBidKey([](Context& ctx, const QString& page) { return ::FindBidKey(ctx, page); }),
      FindPassKey([](Context& ctx, const QString& page) { return ::FindPassKey(ctx, page); }),
      GetValMinBid([](Context& ctx, const QString& page) { return ::GetValMinBid(ctx, page); }),
      ReadItemStats([](Context& ctx, const QString& page) -> std::optional<FinalItemStats> {
          ctx.items.PageText = page;
          if (!ParseHTML(ctx)) return std::nullopt;
          GetItemStats(ctx);
          return FinalItemStats{ctx.items.ParsedHighBid, ctx.items.ParsedBids, ctx.items.ParsedHighBidder};
      }),
      Add_Auction_Item([](Context& ctx) { ::Add_Auction_Item(ctx); }),
      UpdateItems([](Context& ctx) { ::UpdateItems(ctx); }) {}
