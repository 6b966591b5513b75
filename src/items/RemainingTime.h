#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

struct AuctionItem;
struct Context;
struct EndInstant;
class TimeLocale;

// RemainSecs of an item whose end time cannot be read: far beyond every lead time and alarm
// threshold and never "ended", so the scheduler and the alarms leave the item alone. Callers that
// need to tell "unknown" from "far away" ask General::ReadItemEndTime.
constexpr qint32 RemainSecsUnknown = std::numeric_limits<qint32>::max();

namespace General {
// An item's end time as stored: the item date picture, four blanks, the clock picture, in the
// zone and locale of the context.
QString FormatItemEndTime(const Context& ctx, qint64 utcMs);
// The same in the given zone and pictures.
QString FormatItemEndTime(const TimeLocale& zone, const QString& ItemDateFmt, const QString& TimeFormatStr,
                          qint64 utcMs);
// The stored end times that may come out widest in the context's pictures: every month, the
// widest day and clock, before and after noon. Empty without a time locale.
QStringList WidestItemEndTimes(const Context& ctx);
// The instant a stored end time stands for, read as a date and time of the context's zone; the
// time may be in either clock picture. Nothing when it cannot be read.
std::optional<qint64> ReadItemEndTime(const Context& ctx, const QString& endTime);
// Every instant a stored end time can stand for, earliest first: two when it falls in the hour
// the clock repeats, none when it cannot be read.
std::vector<qint64> ReadItemEndTimes(const Context& ctx, const QString& endTime);

// The item's end instant: the one kept with the item while it belongs to its EndTime, else
// read from the text now and kept.
const EndInstant& ItemEnd(const Context& ctx, const AuctionItem& item);
// ItemEnd for the items of a list being read, one after another: the year is asked once, and
// a date or text equal to the one before is not read again. For one read of a list, as the
// year and the pictures may change after it.
class ItemEndReader {
public:
    explicit ItemEndReader(const Context& ctx);
    const EndInstant& operator()(const AuctionItem& item);

    // What the texts read so far leave for the next.
    struct Memo {
        explicit Memo(int currentYear) : year(currentYear) {}
        int year;
        bool hasDate = false;
        QString datePart;
        std::optional<QDate> date;
        bool hasText = false;
        QString text;
        std::vector<qint64> readings;
    };

private:
    const Context& ctx_;
    Memo memo_;
};
// Stores an end time taken from the page together with its exact instant (when the instant is
// the one the text was written from; otherwise the text alone, read when it is needed).
void SetItemEnd(const Context& ctx, AuctionItem& item, const QString& endTime, std::optional<qint64> utcMs);
} // namespace General

// Sets RemainSecs for the item at index: whole seconds to its end, rounded up, negative once it
// has ended; RemainSecsUnknown when its end time cannot be read.
void Get_Remaining_Secs(Context& ctx, int index);
// "3 Day 04:05:06", "00:00:05" or "Closed" (also for an end time that cannot be read).
QString Get_Remaining_Time(Context& ctx, int index);
