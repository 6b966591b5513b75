/*
 * Unpacks an alarm word from decimal text into the shared bidding state, replacing the flags of
 * the previous call.
 */
#include "items/AlarmWord.h"

#include "Context.h"
#include "Settings.h"

#include <limits>

namespace General {

bool GetAlarmFlags(Context& ctx, const QString& word) {
    BiddingState& b = ctx.bidding;
    b.AlertBidCount = false;
    b.AlertHighBid = false;
    b.EndAlarmOn = false;

    const std::optional<qint64> read = SettingValue::readInteger(word);
    // Checked before narrowing, or 65541 would wrap to 5 and pass as an alarm.
    if (!read || *read < std::numeric_limits<qint16>::min() || *read > std::numeric_limits<qint16>::max())
        return false;
    const qint16 value = qint16(*read);
    const int flags = value & 0xFF;
    if (flags == 0) return false;

    // 2565 gives 10 minutes here and leaves 5 in flags: bid count and end alarm.
    b.AlarmMinutes = qint16(value >> 8);
    b.AlertBidCount = flags & AlarmWord::BidCount;
    b.AlertHighBid = flags & AlarmWord::HighBid;
    b.EndAlarmOn = flags & AlarmWord::EndAlarm;
    return true;
}

} // namespace General
