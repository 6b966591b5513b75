/*
 * Points the engine's two links at the global functions of the same names.
 */
#include "BidState.h"

#include "Context.h"
#include "items/AddItem.h"
#include "items/ItemRefresh.h"

BidEngineLinks::BidEngineLinks()
    : Add_Auction_Item([](Context& ctx) { ::Add_Auction_Item(ctx); }),
      UpdateItems([](Context& ctx) { ::UpdateItems(ctx); }) {}
