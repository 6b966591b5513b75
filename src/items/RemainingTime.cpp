#include "items/RemainingTime.h"

#include "Context.h"
#include "platform/Clock.h"

#include <cmath>

// Provisional: ISO texts until the locale pictures are in.
QString General::FormatItemEndTime(const Context&, qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODate);
}

std::optional<qint64> General::ReadItemEndTime(const Context&, const QString& endTime)
{
    const QDateTime dt = QDateTime::fromString(endTime, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toMSecsSinceEpoch();
}

void Get_Remaining_Secs(Context& ctx, int index)
{
    const auto end = General::ReadItemEndTime(ctx, ctx.items.AucItems[index].EndTime);
    if (end)
        ctx.items.RemainSecs =
            static_cast<qint32>(std::ceil((*end - ctx.clock().nowUtcMs()) / 1000.0));
}

QString Get_Remaining_Time(Context&, int) { return QStringLiteral("Closed"); }
