#pragma once

#include <QString>
#include <optional>

struct Context;

// What the bid channels write into the open bid dialog, and the amount form they share with it:
// apart from BidForm.h, as the dialog's handlers stand on the channels.
namespace BidForm {

inline const QString kLastRead = QStringLiteral(" (last read)");

// An amount that ends in a point and two digits, as the site takes it: the commas (and blanks,
// where group, the locale's separator, is a blank) dropped from the digits before the point when
// they part them in threes ("1,015.00" gives "1015.00"); the text unchanged when no
// separator-like character (a comma, point or blank) stands before the point. Nothing when a
// separator stands elsewhere ("1,01.00", "10,15.00") or is a point ("1.015.00").
std::optional<QString> UngroupedAmount(const QString& amount, const QString& group);

// A validation failed while the manual frame shows: the minimum bid the reply stated goes into
// the label (and the amount box when AutoInc is ticked); a reply that stated none, or no reply,
// leaves the amount and shows the item's stored minimum marked "(last read)".
void ShowFailedMinimum(Context& ctx, const QString& replyMinBid, const QString& storedMinBid);

} // namespace BidForm
