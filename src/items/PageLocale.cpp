/*
 * Copies the settings and the current time out of the context, so the readers work from one fixed
 * instant; without a clock that instant is 0.
 */
#include "items/PageLocale.h"

#include "Context.h"
#include "platform/Clock.h"

PageLocale PageLocaleOf(const Context& ctx) {
    const ItemsState& s = ctx.items;
    PageLocale l;
    l.DecimalSep = s.DecimalSep;
    l.ThousandsSep = s.ThousandsSep;
    l.CurrencyPrefix = s.CurrencyPrefix;
    l.ItemDateFmt = s.ItemDateFmt;
    l.TimeFormatStr = s.TimeFormatStr;
    l.Zone = ctx.ports.timeLocale;
    l.NowUtcMs = ctx.ports.clock ? ctx.clock().nowUtcMs() : 0;
    return l;
}
