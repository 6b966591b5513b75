/*
 * Picks bid count, bidder, prices and seller out of an item page's plain text by finding fixed
 * English labels and reading what stands close behind them. ReadItemStats runs the readers on a
 * given text; GetItemStats does so for the text in ctx.items and stores the results there.
 * Positions count from 1, so 0 means not found. GetCurBid and GetMinBid rely on GetPrice, which
 * leaves in ScanPos where it stopped, and use that to reject a price too far from its label.
 */
#include "items/ItemStats.h"

#include "Context.h"
#include "items/PageScan.h"

using namespace PageScan;

namespace {

// ASCII only: an accented capital ends a run of currency letters.
bool isCapital(QChar c) {
    return c >= u'A' && c <= u'Z';
}

// A user ID as it stands on the page: every kind of white space around it goes, also the
// line breaks and no-break spaces the renderer may leave.
QString userId(const QString& text, qint32 first, qint32 end) {
    return between(text, first, end).trimmed();
}

// The start of the digits found among the six characters from S, 0 when none.
qint32 digitWithinSix(const QString& text, qint32 S) {
    for (qint32 i = S; i <= S + 5; ++i)
        if (isDigitAt(text, i)) return i;
    return 0;
}

QString digitRun(const QString& text, qint32 from) {
    qint32 end = from;
    while (isDigitAt(text, end))
        ++end;
    return between(text, from, end);
}

} // namespace

ItemStats ReadItemStats(const QString& t, const PageLocale& locale) {
    ItemStats s;
    // GetNumBid may return a label instead of a number; the label then picks the kind of sale and
    // the quantity replaces the count. An empty result falls to the last branch, so a bidder is
    // still looked for.
    s.ParsedBids = GetNumBid(t);
    if (s.ParsedBids == QLatin1String("Winning bidders list")) {
        s.ParsedBids = GetQty(t);
        s.ParsedHighBidder = QStringLiteral("Dutch Auction");
    } else if (s.ParsedBids == QLatin1String("Purchases")) {
        s.ParsedBids = GetQty(t);
        s.ParsedHighBidder = QStringLiteral("Buy It Now Auction");
    } else if (s.ParsedBids == QLatin1String("0")) {
        s.ParsedHighBidder = QStringLiteral("No Bids Yet");
    } else {
        s.ParsedHighBidder = GetHighBidder(t);
    }
    s.ParsedHighBid = GetCurBid(t, locale, s.ScanPos);
    if (!s.ParsedHighBid.startsWith(locale.CurrencyPrefix)) s.ParsedConvAmt = GetConvAmt(t, locale);
    s.ParsedMinBid = GetMinBid(t, locale, s.ScanPos);
    s.ParsedSeller = GetSeller(t);
    return s;
}

QString GetNumBid(const QString& t) {
    const qint32 p = find(t, QLatin1String("History:"));
    if (p == 0) return {};
    const qint32 S = p + 8;
    const qint32 D = digitWithinSix(t, S);
    // The window starts at the number when there is one, and its words win over the digits.
    // "History: 12 bids" has S = 9 and D = 10 and gives "12".
    const qint32 W = D ? D : S;
    const QString window = between(t, W, W + 25);
    if (window.contains(QLatin1String("Purchases"), Qt::CaseInsensitive)) return QStringLiteral("Purchases");
    if (window.contains(QLatin1String("Winning bidders list"), Qt::CaseInsensitive))
        return QStringLiteral("Winning bidders list");
    return D ? digitRun(t, D) : QString();
}

QString GetQty(const QString& t) {
    const qint32 p = find(t, QLatin1String("Quantity:"));
    if (p == 0) return {};
    const qint32 D = digitWithinSix(t, p + 9);
    return D ? digitRun(t, D) : QString();
}

QString GetHighBidder(const QString& t) {
    // Order is priority: the first marker listed that still occurs is taken, even when a later one
    // stands nearer.
    static const QLatin1String kMarkers[] = {QLatin1String("High bidder:"), QLatin1String("Winning bidder:"),
                                             QLatin1String("High Bidder"), QLatin1String("High Bid")};
    // The next occurrence of each marker and of "(" at or after the last start asked for: starts
    // only move forward, so a found position stays good until the start passes it, and a marker
    // absent once stays absent. Every search goes over each part of the page once at most.
    constexpr int kCount = 4;
    qint32 next[kCount] = {-1, -1, -1, -1}; // -1 not searched yet, 0 none
    qint32 nextParen = -1;
    auto nextFrom = [&t](qint32& cached, QLatin1String what, qint32 from) {
        if (cached == 0) return qint32(0);
        if (cached < from) cached = find(t, what, from);
        return cached;
    };
    // Each round starts after the marker found before, so the loop ends after the last one.
    qint32 from = 1;
    for (;;) {
        qint32 n = 0;
        for (int m = 0; m < kCount; ++m) {
            if (const qint32 p = nextFrom(next[m], kMarkers[m], from)) {
                n = p + qint32(kMarkers[m].size());
                break;
            }
        }
        if (n == 0) return {};
        from = n;
        const qint32 paren = nextFrom(nextParen, QLatin1String("("), n);
        if (paren == 0 || paren - n > 40) continue;
        qint32 k = paren + 1;
        while (at(t, k) == u' ')
            ++k;
        // A digit or PRIVATE tells a user ID's bracket from other bracketed text. "High bidder:
        // joe (12)" has n = 13 and paren = 18 and gives "joe".
        if (isDigitAt(t, k) ||
            between(t, k, k + 7).compare(QLatin1String("PRIVATE"), Qt::CaseInsensitive) == 0)
            return userId(t, n, paren);
    }
}

QString GetSeller(const QString& t) {
    const qint32 p = find(t, QLatin1String("Seller information"));
    if (p == 0) return {};
    // The ID is taken from the line after the heading, so the rest of the heading's line is
    // skipped.
    const qint32 l = find(t, QLatin1String("\r\n"), p);
    if (l == 0) return {};
    const qint32 n = l + 2;
    const qint32 paren = find(t, QLatin1String("("), n);
    if (paren == 0 || paren - n > 40) return {};
    return userId(t, n, paren);
}

QString GetCurBid(const QString& t, const PageLocale& locale, qint32& ScanPos) {
    struct Marker {
        QLatin1String text;
        qint32 offset;
    };
    // Each offset leads to the marker's last letter, before any colon. "Current bid: US $12.50" at
    // position 1 gives SP = 11 and ScanPos = 13, a gap of 2.
    static const Marker kMarkers[] = {
        {QLatin1String("Current bid:"), 10}, {QLatin1String("Starting bid:"), 11},
        {QLatin1String("Winning bid"), 10},  {QLatin1String("Price:"), 4},
        {QLatin1String("Currently"), 8},     {QLatin1String("Price Buy It Now for"), 19},
        {QLatin1String("Starts at"), 8},     {QLatin1String("Lowest"), 5}};
    for (const Marker& m : kMarkers) {
        const qint32 p = find(t, m.text);
        if (p == 0) continue;
        const qint32 SP = p + m.offset;
        const QString amount = GetPrice(t, locale, SP, true, ScanPos);
        // ScanPos is 0 when no price or no currency letters were found, so the gap is negative and
        // the marker is passed over.
        const qint32 gap = ScanPos - SP;
        // The currency letters must begin close behind the marker.
        if (!amount.isEmpty() && gap >= 1 && gap <= 9) return amount;
    }
    // No marker had a price near it: the first price on the page is taken, at whatever distance.
    return GetPrice(t, locale, 1, true, ScanPos);
}

// Finds the first "." with two digits behind it, then builds the amount backwards in the locale's
// separators: "1,234.50" becomes "1.234,50" with a decimal comma and dotted thousands. ScanPos
// ends just before the amount, or before the currency letters when asked for. SP limits only the
// forward search; the walk back may pass it, hence the callers' gap check.
QString GetPrice(const QString& t, const PageLocale& locale, qint32 SP, bool withCurrency, qint32& ScanPos) {
    ScanPos = SP;
    qint32 dot = 0;
    for (;;) {
        dot = find(t, QLatin1String("."), ScanPos);
        if (dot == 0) {
            ScanPos = 0;
            return {};
        }
        ScanPos = dot + 1;
        if (isDigitAt(t, dot + 1) && isDigitAt(t, dot + 2)) break;
    }
    QString amount = locale.DecimalSep + at(t, dot + 1) + at(t, dot + 2);
    const QChar thousands = locale.ThousandsSep.isEmpty() ? QChar(u',') : locale.ThousandsSep.front();
    qint32 p = dot - 1;
    for (; p >= 1; --p) {
        const QChar c = at(t, p);
        if (isDigit(c))
            amount.prepend(c);
        else if (c == u',')
            amount.prepend(thousands);
        else
            break;
    }
    ScanPos = p;
    if (!withCurrency) return amount;

    // Skips what lies between capitals and figure, such as the "$" in "US $12.50", which is left
    // out of the result.
    while (p >= 1 && !isCapital(at(t, p)))
        --p;
    if (p < 1) {
        ScanPos = 0;
        return QLatin1Char(' ') + amount;
    }
    const qint32 lastLetter = p;
    while (p >= 1 && isCapital(at(t, p)))
        --p;
    ScanPos = p;
    return between(t, p + 1, lastLetter + 1) + QLatin1Char(' ') + amount;
}

QString GetMinBid(const QString& t, const PageLocale& locale, qint32& ScanPos) {
    const qint32 p = findLast(t, QLatin1String("Your maximum bid:"));
    if (p == 0) return {};
    const qint32 q = find(t, QLatin1String("(Enter"), p);
    if (q == 0) return {};
    const qint32 SP = q + 6;
    const QString amount = GetPrice(t, locale, SP, false, ScanPos);
    // The gap here runs to the character before the figure: "(Enter US $5.00" with q = 1 gives SP
    // = 7 and ScanPos = 11, a gap of 4.
    const qint32 gap = ScanPos - SP;
    return !amount.isEmpty() && gap >= 1 && gap <= 9 ? amount : QString();
}

QString GetConvAmt(const QString& t, const PageLocale& locale) {
    const qint32 p = find(t, QLatin1String("Approximately"));
    if (p == 0) return {};
    // The search starts behind the 13 letters of "Approximately", but the returned text begins
    // with that word.
    const qint32 q = find(t, locale.CurrencyPrefix, p + 13);
    if (q == 0) return {};
    const qint32 r = find(t, QLatin1String("\r\n"), q);
    if (r == 0) return {};
    return between(t, p, r);
}

void GetItemStats(Context& ctx) {
    ItemsState& s = ctx.items;
    // PagePlainText must be filled first. A figure not found overwrites the stored one with an
    // empty text, so none stays from an earlier page.
    ItemStats read = ReadItemStats(s.PagePlainText, PageLocaleOf(ctx));
    s.ParsedBids = std::move(read.ParsedBids);
    s.ParsedHighBidder = std::move(read.ParsedHighBidder);
    s.ParsedHighBid = std::move(read.ParsedHighBid);
    s.ParsedConvAmt = std::move(read.ParsedConvAmt);
    s.ParsedMinBid = std::move(read.ParsedMinBid);
    s.ParsedSeller = std::move(read.ParsedSeller);
    s.ScanPos = read.ScanPos;
}

QString GetNumBid(Context& ctx) {
    return GetNumBid(ctx.items.PagePlainText);
}

QString GetQty(Context& ctx) {
    return GetQty(ctx.items.PagePlainText);
}

QString GetHighBidder(Context& ctx) {
    return GetHighBidder(ctx.items.PagePlainText);
}

QString GetSeller(Context& ctx) {
    return GetSeller(ctx.items.PagePlainText);
}

// Moves ctx.items.ScanPos, as the GetMinBid and GetPrice wrappers below can.
QString GetCurBid(Context& ctx) {
    return GetCurBid(ctx.items.PagePlainText, PageLocaleOf(ctx), ctx.items.ScanPos);
}

QString GetConvAmt(Context& ctx) {
    return GetConvAmt(ctx.items.PagePlainText, PageLocaleOf(ctx));
}

QString GetMinBid(Context& ctx) {
    return GetMinBid(ctx.items.PagePlainText, PageLocaleOf(ctx), ctx.items.ScanPos);
}

QString GetPrice(Context& ctx, qint32 SP, bool withCurrency) {
    return GetPrice(ctx.items.PagePlainText, PageLocaleOf(ctx), SP, withCurrency, ctx.items.ScanPos);
}
