#pragma once

#include <QString>
#include <optional>

struct Context;

namespace General {
// An item's end time as stored: the item date picture, four blanks, the clock picture, in the
// zone and locale of the context.
QString FormatItemEndTime(const Context& ctx, qint64 utcMs);
// The instant a stored end time stands for; nothing when it cannot be read.
std::optional<qint64> ReadItemEndTime(const Context& ctx, const QString& endTime);
} // namespace General

// Sets RemainSecs for the item at index.
void Get_Remaining_Secs(Context& ctx, int index);
// "3 Day 04:05:06", "00:00:05" or "Closed".
QString Get_Remaining_Time(Context& ctx, int index);
