// The site's official time page, rendered and read for the time it states.
#include "FuzzSupport.h"

#include "bidding/ClockSync.h"

#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qint64 now = QDateTime(QDate(2005, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const ClockSync::TimePage read = ClockSync::ReadTimePage(Fuzz::text(Fuzz::bytes(data, size)), 0, now);
    const std::optional<qint64> time = read.NewTime;
    if (!time) return 0;
    // A wall-clock time of the site, PST or PDT, one second past what the page says.
    const QDateTime stated = QDateTime::fromMSecsSinceEpoch(*time - 1000, Qt::UTC);
    FUZZ_CHECK(stated.isValid(), QStringLiteral("the time read is no time"));
    // Years as the page writes them, four digits at most (UTC may pass into the next).
    FUZZ_CHECK(stated.date().year() >= 1 && stated.date().year() <= 10000,
               QStringLiteral("a year out of range"));
    FUZZ_CHECK((*time - 1000) % 1000 == 0, QStringLiteral("the page states whole seconds"));
    return 0;
}
