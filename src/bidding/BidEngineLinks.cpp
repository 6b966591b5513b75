#include "BidState.h"

#include "Context.h"
#include "items/AddItem.h"
#include "items/AdultLogin.h"
#include "items/ItemRefresh.h"
#include "PageChannel.h"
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
      Add_Auction_Item([](Context& ctx) { ::Add_Auction_Item(ctx); }),
      UpdateItems([](Context& ctx) { ::UpdateItems(ctx); }) {}
