#include "bidding/BidPage.h"

#include "Context.h"
#include "platform/HtmlText.h"
#include "platform/IgnoringCase.h"

namespace {

// 1-based, case ignored, 0 when absent; from a 1-based start.
qint32 findFrom(const QString& text, const QString& what, qint32 start) {
    return qint32(IgnoringCase::indexOf(text, what, qMax(start, 1) - 1) + 1);
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<QString> FormFieldValue(const QString& page, const QString& marker, BidPageScan& scan) {
    qint32& pos = scan.ScanPos;
    pos = findFrom(page, QStringLiteral("MakeBid"), 1);
    if (pos == 0) return std::nullopt;

    qint32 m = 0;
    qint32 v = 0;
    qint32 from = pos;
    const QString value = QStringLiteral("value");
    for (;;) {
        m = pos = findFrom(page, marker, from);
        if (m == 0) return std::nullopt;
        // The marker's occurrences only move forward: the "value" found for an earlier one is
        // still the first at or after this one unless this one lies beyond it. So each part of
        // the page is searched once, however far the two are apart.
        if (v < m) v = findFrom(page, value, m);
        pos = v;
        if (v == 0) return std::nullopt;
        // A "value" further off belongs to another field: try the marker's next occurrence.
        if (v - m <= 10) break;
        from = m + 1;
    }

    const qint32 eq = pos = findFrom(page, QStringLiteral("="), v);
    if (eq == 0) return std::nullopt;
    qint32 s = eq + 1;
    while (s <= page.size() && page.at(s - 1).isSpace())
        ++s;
    pos = s;

    if (s <= page.size() && page.at(s - 1) == QLatin1Char('"')) {
        const qint32 close = pos = findFrom(page, QStringLiteral("\""), s + 1);
        if (close == 0) return QString();
        return page.mid(s, close - s - 1).trimmed();
    }
    const qint32 end = pos = findFrom(page, QStringLiteral(">"), s);
    if (end == 0) return std::nullopt;
    return page.mid(s - 1, end - s).trimmed();
}

QString FindBidKey(const QString& page, BidPageScan& scan) {
    if (std::optional<QString> key = FormFieldValue(page, QStringLiteral("Key"), scan)) return *key;
    // A page that states a minimum bid carries no key.
    if (!GetValMinBid(page, scan).isEmpty()) return {};

    qint32& pos = scan.ScanPos;
    const qint32 open = pos = findFrom(page, QStringLiteral("<KEY>"), 1);
    if (open == 0) return {};
    const qint32 close = pos = findFrom(page, QStringLiteral("</KEY>"), open);
    if (close == 0) return {};
    return page.mid(open + 4, close - open - 5).trimmed();
}

QString FindPassKey(const QString& page, BidPageScan& scan) {
    return FormFieldValue(page, QStringLiteral("pass"), scan).value_or(QString());
}

QString GetValMinBid(const QString& page, BidPageScan& scan) {
    scan.PagePlainText = HtmlText::bodyText(page);
    const QString& text = *scan.PagePlainText;
    qint32& pos = scan.ScanPos;

    pos = findFrom(text, QStringLiteral("Your bid must be at least"), 1);
    if (pos == 0) return {};
    const qint32 point = pos = qint32(text.indexOf(QLatin1Char('.'), pos - 1) + 1);
    if (point == 0) return {};
    // Two decimal digits, or no amount at all.
    if (point + 2 > text.size() || !isDigit(text.at(point)) || !isDigit(text.at(point + 1))) return {};

    QString amount = text.mid(point - 1, 3);
    for (qint32 i = point - 1; i >= 1; --i) {
        const QChar c = text.at(i - 1);
        if (!isDigit(c) && c != QLatin1Char(',')) break;
        amount.prepend(c);
    }
    return amount;
}

QString GetValMinBid(const QString& page) {
    BidPageScan scan;
    return GetValMinBid(page, scan);
}

BidReview ReadBidReview(const QString& page) {
    BidPageScan scan;
    BidReview review;
    review.BidKey = FindBidKey(page, scan);
    review.PassKey = FindPassKey(page, scan);
    return review;
}

namespace {

// Keeps what a reader looked at where the scanners share it.
template <typename Read> auto inContext(Context& ctx, Read read) {
    BidPageScan scan;
    scan.ScanPos = ctx.items.ScanPos;
    auto value = read(scan);
    ctx.items.ScanPos = scan.ScanPos;
    if (scan.PagePlainText) ctx.items.PagePlainText = std::move(*scan.PagePlainText);
    return value;
}

} // namespace

std::optional<QString> FormFieldValue(Context& ctx, const QString& page, const QString& marker) {
    return inContext(ctx, [&](BidPageScan& scan) { return FormFieldValue(page, marker, scan); });
}

QString FindBidKey(Context& ctx, const QString& page) {
    return inContext(ctx, [&](BidPageScan& scan) { return FindBidKey(page, scan); });
}

QString FindPassKey(Context& ctx, const QString& page) {
    return inContext(ctx, [&](BidPageScan& scan) { return FindPassKey(page, scan); });
}

QString GetValMinBid(Context& ctx, const QString& page) {
    return inContext(ctx, [&](BidPageScan& scan) { return GetValMinBid(page, scan); });
}
