#pragma once

#include <QString>
#include <limits>
#include <optional>

struct Context;

// RemainSecs of an item whose end time cannot be read: far beyond every lead time and alarm
// threshold and never "ended", so the scheduler and the alarms leave the item alone. Callers that
// need to tell "unknown" from "far away" ask General::ReadItemEndTime.
constexpr qint32 RemainSecsUnknown = std::numeric_limits<qint32>::max();

namespace General {
// An item's end time as stored: the item date picture, four blanks, the clock picture, in the
// zone and locale of the context.
QString FormatItemEndTime(const Context& ctx, qint64 utcMs);
// The instant a stored end time stands for, read as a date and time of the context's zone; the
// time may be in either clock picture. Nothing when it cannot be read.
std::optional<qint64> ReadItemEndTime(const Context& ctx, const QString& endTime);
} // namespace General

// Sets RemainSecs for the item at index: whole seconds to its end, rounded up, negative once it
// has ended; RemainSecsUnknown when its end time cannot be read.
void Get_Remaining_Secs(Context& ctx, int index);
// "3 Day 04:05:06", "00:00:05" or "Closed" (also for an end time that cannot be read).
QString Get_Remaining_Time(Context& ctx, int index);
