// The daytime reply, taken in the pieces the socket hands over, and the clock set from it.
#include "FuzzSupport.h"

#include "TestContext.h"
#include "bidding/ClockSync.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestContext& t = Fuzz::context();
    Context& ctx = t.ctx;
    Fuzz::Input input(Fuzz::bytes(data, size));
    // The first byte sizes the pieces the reply comes in.
    const int piece = 1 + input.byte() % 64;
    const QByteArray reply = input.rest();

    // The context outlives the input, so without this the reply would start with what the last
    // input left.
    ctx.bidding.TimeReply.clear();
    bool whole = false;
    // Stops at the first piece that completes the reply; bytes after that piece are not handed
    // over.
    for (qsizetype at = 0; at < reply.size() && !whole; at += piece) {
        whole = ClockSync::TakeTimeData(ctx, reply.mid(at, piece));
        FUZZ_CHECK(ctx.bidding.TimeReply.size() <= 256, QStringLiteral("the reply grew past its limit"));
    }

    // Also tried when the pieces ran out before the reply was whole.
    const std::optional<ClockSync::DaytimeReading> reading =
        ClockSync::ReadDaytimeReply(ctx, ctx.bidding.TimeReply);
    if (!reading) return 0;
    const qint64 nowYear = t.clock.nowUtc().date().year();
    const int year = QDateTime::fromMSecsSinceEpoch(reading->utcMs, Qt::UTC).date().year();
    FUZZ_CHECK(year >= nowYear - 100 && year <= nowYear + 100, QStringLiteral("a two-digit year far off"));

    // A known start, so the checks below see only what ApplyDaytime() does.
    t.clock.setOffsetMs(0);
    const qint64 monotonic = t.clock.monotonicMs();
    const ClockSync::Change change = ClockSync::ApplyDaytime(ctx, *reading);
    FUZZ_CHECK(t.clock.monotonicMs() == monotonic, QStringLiteral("setting the clock waited"));
    // A stamp of 1,700,000,000,000 ms with an advance of 45 must read 1,699,999,999,955; a
    // negative advance counts as 0.
    FUZZ_CHECK(t.clock.nowUtcMs() == reading->utcMs - std::max(0, reading->msAdv),
               QStringLiteral("the clock reads the stamp less its advance"));
    // The bounds are exclusive: 29 may be a correction, 30 may not.
    FUZZ_CHECK(!change.correction || (change.difference > -30 && change.difference < 30),
               QStringLiteral("a correction only within 30 s"));
    // The next input takes its nowYear from this clock before resetting it, so an offset left here
    // would move that input's range of years.
    t.clock.setOffsetMs(0);
    return 0;
}
