/*
 * Writes item end times as text, reads them back and works out the time left. An end is read once
 * and kept in the item's End, which ItemEnd and ItemEndReader use again while endHolds accepts it;
 * they fill it through a const item, so asking for an end can change that cache. A text may have
 * more than one reading, and the first is the one counted down to. Get_Remaining_Secs and
 * Get_Remaining_Time both start from secondsToEnd but treat an unreadable end differently.
 */
#include "items/RemainingTime.h"

#include "AuctionItem.h"
#include "Context.h"
#include "platform/Clock.h"
#include "platform/TimeLocale.h"

#include <algorithm>

namespace {
// Item date pictures tried after the current one, so an end time written before a change of
// the locale's date order or separator is still read.
const char* const kItemDatePictures[] = {"mmm-dd-yy", "dd-mmm-yy", "yy-mmm-dd",
                                         "mmm.dd.yy", "dd.mmm.yy", "yy.mmm.dd"};

// Whole seconds from now to the end, rounded up; nothing when the end time cannot be read.
std::optional<qint64> secondsToEnd(const Context& ctx, int index) {
    if (index < 0 || index >= ctx.items.AucItems.size()) return std::nullopt;
    const EndInstant& end = General::ItemEnd(ctx, ctx.items.AucItems[index]);
    if (!end.known) return std::nullopt;
    const qint64 ms = end.utcMs - ctx.clock().nowUtcMs();
    // Rounds up on both sides of the end: 1 ms left gives 1000 / 1000 = 1 second, while 1,500 ms
    // past gives -(1500 / 1000) = -1. Up to 999 ms past still reads as 0.
    return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

// Plain division drops toward zero, which would make one second past the end day 0. Here
// floorDiv(-1, 86400) is 0 - 1 = -1, which Get_Remaining_Time shows as "Closed".
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace

QString General::FormatItemEndTime(const Context& ctx, qint64 utcMs) {
    return FormatItemEndTime(ctx.timeLocale(), ctx.items.ItemDateFmt, ctx.items.TimeFormatStr, utcMs);
}

// The four blanks between date and time are where readEndTimes splits the text first, and
// SetItemEnd compares against this exact text, so the layout cannot change here alone.
QString General::FormatItemEndTime(const TimeLocale& tl, const QString& ItemDateFmt,
                                   const QString& TimeFormatStr, qint64 utcMs) {
    const QDateTime local = tl.toLocal(utcMs);
    return tl.pictures().formatDate(local.date(), ItemDateFmt) + QStringLiteral("    ") +
           DatePicture::formatTime(local.time(), TimeFormatStr);
}

// Gives 36 samples, twelve months by three times, or none without a zone. Every month has a 28th,
// and in a 12-hour picture the hours 0, 12 and 22 show as 12 AM, 12 PM and 10 PM.
QStringList General::WidestItemEndTimes(const Context& ctx) {
    QStringList texts;
    if (!ctx.ports.timeLocale) return texts;
    const TimeLocale& tl = ctx.timeLocale();
    for (int month = 1; month <= 12; ++month)
        for (const QTime& time : {QTime(0, 58, 58), QTime(12, 58, 58), QTime(22, 58, 58)})
            texts << tl.pictures().formatDate(QDate(2026, month, 28), ctx.items.ItemDateFmt) +
                         QStringLiteral("    ") + DatePicture::formatTime(time, ctx.items.TimeFormatStr);
    return texts;
}

std::optional<qint64> General::ReadItemEndTime(const Context& ctx, const QString& endTime) {
    const std::vector<qint64> readings = ReadItemEndTimes(ctx, endTime);
    if (readings.empty()) return std::nullopt;
    return readings.front();
}

namespace {
// The readings of a text, kept in the memo.
const std::vector<qint64>& readEndTimes(const Context& ctx, const QString& endTime,
                                        General::ItemEndReader::Memo& memo) {
    // A text that could not be read is remembered too, as an empty list. The reference returned
    // points into the memo and its contents change with the next different text.
    if (memo.hasText && memo.text == endTime) return memo.readings;
    // The date and the time are written four blanks apart; split there first, so a month name
    // with a blank in it stays whole, else at the first blank.
    const QStringView text = QStringView(endTime).trimmed();
    qsizetype blank = text.indexOf(QLatin1String("    "));
    if (blank < 0) blank = text.indexOf(u' ');
    std::vector<qint64> readings;
    if (blank >= 0) {
        const QStringView datePart = text.left(blank);
        // One blank is skipped, so after a four-blank split the time still has three in front. If
        // no time can be read, the date is not tried.
        if (const auto time = DatePicture::readTime(text.mid(blank + 1))) {
            const TimeLocale& tl = ctx.timeLocale();
            std::optional<QDate> date;
            // Items that end on the same day share one date read, failed ones included. The memo
            // does not note which ItemDateFmt it was read with, so it must not outlive a change of
            // that setting.
            if (memo.hasDate && memo.datePart == datePart) {
                date = memo.date;
            } else {
                // The current picture goes first because a text can fit several: "05-Jan-03" fits
                // both "dd-mmm-yy" and "yy-mmm-dd", and the first to read it decides.
                date = tl.pictures().readDate(datePart, ctx.items.ItemDateFmt, memo.year);
                for (const char* picture : kItemDatePictures) {
                    if (date) break;
                    date = tl.pictures().readDate(datePart, QLatin1String(picture), memo.year);
                }
                memo.hasDate = true;
                memo.datePart = datePart.toString();
                memo.date = date;
            }
            if (date) {
                readings = tl.utcReadings(*date, *time);
                // A time the clock skips is read on the clock before the change.
                if (readings.empty())
                    if (const auto skipped = tl.toUtcMs(*date, *time)) readings.push_back(*skipped);
            }
        }
    }
    memo.hasText = true;
    memo.text = endTime;
    memo.readings = std::move(readings);
    return memo.readings;
}

void setReadings(EndInstant& end, const QString& text, quint32 generation,
                 const std::vector<qint64>& readings) {
    end = EndInstant{};
    end.forText = text;
    // checked without known marks a text that was tried and has no reading, which saves trying it
    // again in the same generation.
    end.checked = true;
    end.generation = generation;
    if (!readings.empty()) {
        end.known = true;
        end.utcMs = readings.front();
        end.uncertain = readings.size() > 1;
        end.laterUtcMs = readings.back();
    }
}

// A kept end is dropped once the item's text differs. One read from text also lapses when
// EndReadGeneration moves on; one set from a page's instant does not, as it never depended on
// reading the text.
bool endHolds(const Context& ctx, const AuctionItem& item) {
    const EndInstant& end = item.End;
    return end.checked && end.forText == item.EndTime &&
           (end.fromPage || end.generation == ctx.items.EndReadGeneration);
}
} // namespace

// Starts with a fresh memo each time it has to read; for a run of items ItemEndReader does the
// same with one memo kept between calls.
const EndInstant& General::ItemEnd(const Context& ctx, const AuctionItem& item) {
    if (!endHolds(ctx, item))
        setReadings(item.End, item.EndTime, ctx.items.EndReadGeneration, ReadItemEndTimes(ctx, item.EndTime));
    return item.End;
}

// The year that two-digit years are read around is fixed here, for the life of the reader.
General::ItemEndReader::ItemEndReader(const Context& ctx)
    : ctx_(ctx), memo_(ctx.timeLocale().localYear(ctx.clock().nowUtcMs())) {}

const EndInstant& General::ItemEndReader::operator()(const AuctionItem& item) {
    if (!endHolds(ctx_, item))
        setReadings(item.End, item.EndTime, ctx_.items.EndReadGeneration,
                    readEndTimes(ctx_, item.EndTime, memo_));
    return item.End;
}

void General::SetItemEnd(const Context& ctx, AuctionItem& item, const QString& endTime,
                         std::optional<qint64> utcMs) {
    item.EndTime = endTime;
    item.End = EndInstant{};
    // An instant that does not format to exactly this text is not kept: End stays unchecked, and
    // the next ItemEnd reads the text instead.
    if (!utcMs || FormatItemEndTime(ctx, *utcMs) != endTime) return;
    item.End.forText = endTime;
    item.End.checked = true;
    item.End.known = true;
    item.End.utcMs = *utcMs;
    item.End.laterUtcMs = *utcMs;
    item.End.fromPage = true;
}

std::vector<qint64> General::ReadItemEndTimes(const Context& ctx, const QString& endTime) {
    General::ItemEndReader::Memo memo(ctx.timeLocale().localYear(ctx.clock().nowUtcMs()));
    readEndTimes(ctx, endTime, memo);
    // The readings live in the local memo, so they are moved out rather than returned by
    // reference.
    return std::move(memo.readings);
}

void Get_Remaining_Secs(Context& ctx, int index) {
    const auto secs = secondsToEnd(ctx, index);
    if (!secs) {
        ctx.items.RemainSecs = RemainSecsUnknown;
        return;
    }
    // The upper limit stays one below RemainSecsUnknown, so a very distant end is not taken for an
    // unreadable one. Ends in the past stay negative.
    ctx.items.RemainSecs =
        qint32(std::clamp<qint64>(*secs, std::numeric_limits<qint32>::min(), RemainSecsUnknown - 1));
}

QString Get_Remaining_Time(Context& ctx, int index) {
    // An unreadable end counts as 0 seconds and so shows as "Closed".
    const qint64 span = secondsToEnd(ctx, index).value_or(0);
    const qint64 days = floorDiv(span, 86400);
    if (days < 0) return QStringLiteral("Closed");
    // For 93,784 seconds: 1 day, 26 - 24 = 2 hours, 1563 - 1440 - 120 = 3 minutes and 93,784 -
    // 93,780 = 4 seconds, shown as "02:03:04" after the day count.
    const qint64 hours = floorDiv(span, 3600) - 24 * days;
    const qint64 minutes = floorDiv(span, 60) - 1440 * days - 60 * hours;
    const qint64 seconds = span - (86400 * days + 3600 * hours + 60 * minutes);
    if (days == 0 && hours == 0 && minutes == 0 && seconds == 0) return QStringLiteral("Closed");
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString out;
    if (days > 0) out = QString::number(days) + u' ' + ctx.items.DayWord + u' ';
    out += two(hours) + u':' + two(minutes) + u':' + two(seconds);
    return out.trimmed();
}
