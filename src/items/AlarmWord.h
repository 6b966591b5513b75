#pragma once

#include <QString>

struct Context;

// An alarm word: minutes before the end x 256, plus 1 (alert on a bid-count change),
// 2 (alert on a high-bid change) and 4 (end-of-auction alarm). Kept as decimal text in
// Options/AlarmValues (the default for new alarms) and in each item's AlarmValue.
namespace AlarmWord {
inline constexpr int BidCount = 1;
inline constexpr int HighBid = 2;
inline constexpr int EndAlarm = 4;
} // namespace AlarmWord

namespace General {
// Decodes word into AlertBidCount, AlertHighBid and EndAlarmOn (cleared first) and, when any of
// the low eight bits is set, AlarmMinutes. True when a flag bit is set; a text that is not a
// 16-bit number has none, and then AlarmMinutes keeps its value.
bool GetAlarmFlags(Context& ctx, const QString& word);
} // namespace General
