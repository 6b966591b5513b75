#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Amounts of the site in hundredths, written as the site writes them: "1,234.56".
namespace Money {
// Reads "12", "12.5", "12.50", "1,250.00", "$12.50"; blanks around are allowed.
std::optional<qint64> parse(const QString& text);
QString format(qint64 cents);
// The site's bid increment at a price.
qint64 increment(qint64 priceCents);
} // namespace Money
