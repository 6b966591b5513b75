/*
 * Converts between price text and whole hundredths, and picks the bid step for a price from a
 * table. Amounts stay integers throughout, so no rounding creeps in.
 */
#include "Money.h"

#include <QRegularExpression>

std::optional<qint64> Money::parse(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('$'))) t = t.mid(1).trimmed();
    static const QRegularExpression shape(QStringLiteral(R"(^(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{1,2}))?$)"));
    const auto m = shape.match(t);
    if (!m.hasMatch()) return std::nullopt;
    QString whole = m.captured(1);
    whole.remove(QLatin1Char(','));
    // Twelve digits times 100 still fits a qint64 with room to spare; longer input is refused
    // before it can overflow. Leading zeros count too.
    if (whole.size() > 12) return std::nullopt;
    QString frac = m.captured(2);
    // Pads on the right, so "12.5" gives "50" and 1250; unpadded it would read as 1205.
    while (frac.size() < 2)
        frac.append(QLatin1Char('0'));
    return whole.toLongLong() * 100 + frac.toLongLong();
}

QString Money::format(qint64 cents) {
    const bool negative = cents < 0;
    if (negative) cents = -cents;
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 Money::increment(qint64 priceCents) {
    struct Step {
        qint64 below, inc;
    };
    static constexpr Step table[] = {{100, 5},       {500, 25},         {2500, 50},     {10000, 100},
                                     {25000, 250},   {50000, 500},      {100000, 1000}, {250000, 2500},
                                     {500000, 5000}, {INT64_MAX, 10000}};
    // The first row above the price wins and bounds are exclusive: 99 gives 5, 100 gives 25.
    for (const Step& s : table)
        if (priceCents < s.below) return s.inc;
    return 10000;
}
