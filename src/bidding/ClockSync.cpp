/*
 * Sets the program clock by changing its offset from the system clock, from either a daytime
 * server or the auction site's time page, as the TimeSync setting chooses. The daytime path waits
 * while processing events; the socket's callbacks fill TimeReply and raise TimeDataArrived or
 * WinsockError in ctx.bidding, and the wait ends on either flag. The reply is then parsed, applied
 * as a new offset and reported on the status line and in the log. The site path fetches, renders
 * and scans a page instead, and ends in the same report. Both run under one page channel lease.
 */
#include "bidding/ClockSync.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "items/GeneralTime.h"
#include "items/PageParser.h"
#include "items/PageScan.h"
#include "platform/Clock.h"
#include "platform/DatePicture.h"
#include "platform/DaytimePort.h"
#include "platform/EventPump.h"
#include "platform/SettingsStore.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QAbstractSocket>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The wait for each server. With seven silent servers the waits alone add up to 35 seconds, all
// with the main window disabled.
constexpr qint64 kServerWaitMs = 5000;
constexpr int kReplyLimit = 256;

// The order is the order in which they are asked, and the position is the number in the settings
// key, so moving an entry changes which default a blank setting falls back to.
const std::array<const char*, ClockSync::kServerCount> kDefaultServers = {
    "time-a-g.nist.gov",   "time-b-g.nist.gov",   "time-c-g.nist.gov",  "time-d-g.nist.gov",
    "time-a-wwv.nist.gov", "time-b-wwv.nist.gov", "time-c-wwv.nist.gov"};

// Rounds towards minus infinity where "/" rounds towards zero: -1500 by 1000 gives -2, not -1. b
// must not be 0.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Whole seconds between two instants, as second-resolution clocks count them.
qint64 secondsBetween(qint64 fromMs, qint64 toMs) {
    // Each instant is cut to its second first, so 1999 to 2000 counts as 1 second and 1000 to 1999
    // as 0. ResultText allows for this.
    return floorDiv(toMs, 1000) - floorDiv(fromMs, 1000);
}

// Trimmed, as SetSysClock compares the text exactly with "0" and "1".
QString timeSyncText(const Context& ctx) {
    using namespace Catalogue::Options;
    return ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Section), QLatin1String(TimeSync),
                       TimeSyncDefault)
        .trimmed();
}

QString correctionText(double seconds) {
    const double rounded = std::round(seconds * 1000.0) / 1000.0;
    // A tiny negative value such as -0.0004 rounds to minus zero, which would print as "-0.000";
    // the comparison turns it into plain zero.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 3);
}

// The window's input and the one-second tick, held off while the daytime servers are asked.
struct WindowHold {
    // Remembers what take() really switched off, so that release() gives back only that: a tick
    // that was already stopped stays stopped. The destructor covers every way out of daytimePath,
    // and a second release does nothing.
    Context& ctx;
    bool held = false;
    bool tickStopped = false;

    void take() {
        if (ctx.ports.mainWindow) {
            ctx.mainWindow().setEnabled(false);
            held = true;
        }
        if (ctx.main.DisplayTime && ctx.main.DisplayTime->isEnabled()) {
            ctx.main.DisplayTime->setEnabled(false);
            tickStopped = true;
        }
    }
    void release() {
        if (held) ctx.mainWindow().setEnabled(true);
        held = false;
        // The waits process events, so the program may have ended meanwhile; the tick must not
        // start again then.
        if (tickStopped && ctx.main.DisplayTime && !ctx.main.ProgramEnded)
            ctx.main.DisplayTime->setEnabled(true);
        tickStopped = false;
    }
    ~WindowHold() { release(); }
};

// hold is null on the site path, which leaves the window enabled. On the daytime path the window
// is given back before the failure is shown.
void fail(Context& ctx, WindowHold* hold) {
    if (hold) hold->release();
    ctx.MsgLab().setText(QStringLiteral("Clock Set Failed......"));
    OpLog::Write(ctx, QStringLiteral(" - Clock Set Failed"));
}

// The daytime client, made on first use; nothing without the port.
DaytimeSocket* winsock(Context& ctx) {
    BiddingState& b = ctx.bidding;
    // The socket is kept in ctx.bidding and used for all servers and later runs. Its callbacks
    // hold ctx by reference, so it must not outlive the context.
    if (!b.Winsock && ctx.ports.daytime)
        b.Winsock =
            ctx.ports.daytime->open({[&ctx](qint64 bytesTotal) { Winsock_DataArrival(ctx, bytesTotal); },
                                     [&ctx](int number) { Winsock_Error(ctx, number); }});
    return b.Winsock.get();
}

// Closing may need events to finish, hence the pump between tries; the count of 100 keeps a socket
// that never reports closed from blocking the program.
void closeWinsock(Context& ctx) {
    DaytimeSocket* s = winsock(ctx);
    for (int n = 0; s && !s->closed() && n < 100; ++n) {
        s->abort();
        if (!s->closed()) ctx.pump().processEvents();
    }
}

// B. The auction site's official time page. A page that does not come is not reported here: the
// channel reports its own failures.
void sitePath(Context& ctx) {
    ctx.MsgLab().setText(QStringLiteral("Retrieving eBay Time Information......"));
    OpLog::Write(ctx, QStringLiteral(" - Retrieving eBay Time Information"));
    const QString page = PageChannel::fetch(
        ctx,
        // The time page is nobody's: it goes without cookies.
        PageRequest(SiteHosts::url(ctx, SiteHost::Cgi, QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow")))
            .asNobody());
    if (page.isEmpty()) return;
    // Whole seconds the fetch took, rounded down: 2700 ms gives 2. ReadSiteTime adds them to the
    // time printed on the page.
    ctx.bidding.FetchSecs = qint32(floorDiv(ctx.site().FetchEndTick() - ctx.site().FetchStartTick(), 1000));
    const std::optional<qint64> t =
        ClockSync::ReadTimePage(page, ctx.bidding.FetchSecs, ctx.clock().nowUtcMs()).NewTime;
    if (!t) {
        fail(ctx, nullptr);
        return;
    }
    ClockSync::Change change;
    // Taken before the clock is set; afterwards the clock would already read the new time and the
    // difference would come out as about 0.
    change.difference = secondsBetween(ctx.clock().nowUtcMs(), *t);
    ClockSync::SetProgramClock(ctx, *t);
    ClockSync::Report(ctx, change, 0);
}

// C. The daytime servers, in order.
void daytimePath(Context& ctx) {
    BiddingState& b = ctx.bidding;
    WindowHold hold{ctx};
    hold.take();
    OpLog::Write(ctx, QStringLiteral(" - Retrieving NIST Time Information"));
    int answered = -1;
    for (int i = 0; i < ClockSync::kServerCount && answered < 0; ++i) {
        ctx.MsgLab().setText(QStringLiteral("Retrieving NIST Time......Connecting to Server ") +
                             QString::number(i));
        // The flags and the text are shared by all servers, so what the previous one left must be
        // cleared, or the wait below would end at once on an old answer.
        b.TimeDataArrived = false;
        b.WinsockError = false;
        b.TimeReply.clear();
        closeWinsock(ctx);
        const std::optional<ClockSync::HostPort> server = ClockSync::parseServer(ClockSync::server(ctx, i));
        DaytimeSocket* socket = winsock(ctx);
        // An entry that cannot be parsed is passed over and the next server gets its turn.
        if (!server || !socket) continue;
        socket->connectToHost(server->host, server->port);
        // Events run during the wait, which lets the socket's callbacks raise the flags. On a
        // timeout both stay false and the loop goes on to the next server.
        ctx.pump().waitUntil([&b] { return b.TimeDataArrived || b.WinsockError; }, kServerWaitMs);
        if (b.TimeDataArrived && !b.WinsockError) answered = i;
    }
    closeWinsock(ctx);
    if (answered < 0) {
        fail(ctx, &hold);
        return;
    }
    // Parsed only after the loop: a server that answered with an unreadable text ends the run as
    // failed, and no further server is asked.
    const std::optional<ClockSync::DaytimeReading> reading = ClockSync::ReadDaytimeReply(ctx, b.TimeReply);
    if (!reading) {
        fail(ctx, &hold);
        return;
    }
    const ClockSync::Change change = ClockSync::ApplyDaytime(ctx, *reading);
    hold.release();
    ClockSync::Report(ctx, change, answered);
}

} // namespace

// The lease is held to the end of the function, through waits that process events, so a second
// call arriving meanwhile finds the channel leased. A TimeSync value other than "0" or "1" asks
// nobody and leaves the offset as it is.
void SetSysClock(Context& ctx) {
    if (PageChannel::refuseAsBusy(ctx, PageChannel::leased(ctx))) return;
    PageChannel::Lease busy(ctx);
    const QString source = timeSyncText(ctx);
    if (source == QLatin1String("0"))
        daytimePath(ctx);
    else if (source == QLatin1String("1"))
        sitePath(ctx);
    else
        ClockSync::Report(ctx, ClockSync::Change{}, 0);
}

void Winsock_DataArrival(Context& ctx, qint64 bytesTotal) {
    Q_UNUSED(bytesTotal);
    BiddingState& b = ctx.bidding;
    if (!b.Winsock) return;
    const QByteArray data = b.Winsock->readAll();
    // The data was read above even when the outcome is already settled, so leftovers are taken off
    // the socket and dropped rather than added to the reply.
    if (b.TimeDataArrived || b.WinsockError) return;
    if (ClockSync::TakeTimeData(ctx, data)) {
        // Set before the abort: Winsock_Error ignores whatever comes once this flag is up, so
        // closing the socket here cannot turn a good reply into an error.
        b.TimeDataArrived = true;
        b.Winsock->abort();
    }
}

void Winsock_Error(Context& ctx, int number) {
    BiddingState& b = ctx.bidding;
    if (b.TimeDataArrived) return;
    // A server that closes after its line has said all it will: that is the reply.
    if (number == int(QAbstractSocket::RemoteHostClosedError) && b.Winsock) {
        ClockSync::TakeTimeData(ctx, b.Winsock->readAll());
        // Any text at all counts as a reply here, even without the "*" that TakeTimeData looks
        // for; whether it holds a time is for ReadDaytimeReply to decide.
        if (!b.TimeReply.isEmpty()) {
            b.TimeDataArrived = true;
            return;
        }
    }
    b.WinsockError = true;
}

namespace ClockSync {

// Index 0 gives "Daytime0".
QString serverKey(int index) {
    return QStringLiteral("Daytime") + QString::number(index);
}

QString defaultServer(int index) {
    return index >= 0 && index < kServerCount ? QString::fromLatin1(kDefaultServers[size_t(index)])
                                              : QString();
}

QString server(const Context& ctx, int index) {
    const std::optional<QString> stored = ctx.store().value(
        QLatin1String(SiteHosts::kApplication), QLatin1String(SiteHosts::kSection), serverKey(index));
    // A blank entry counts as none, so storing an empty text through setServer brings the default
    // back.
    if (!stored || stored->trimmed().isEmpty()) return defaultServer(index);
    return stored->trimmed();
}

// The text is stored without being parsed; an entry that parseServer refuses is skipped when its
// turn comes.
bool setServer(Context& ctx, int index, const QString& hostAndPort) {
    // A failure is said as every settings write says it.
    return WriteSetting(ctx, QLatin1String(SiteHosts::kApplication), QLatin1String(SiteHosts::kSection),
                        serverKey(index), hostAndPort.trimmed());
}

// Takes "host", "host:port", "[address]" and "[address]:port". Without brackets a port is split
// off only when there is exactly one colon; with more, as in a bare IPv6 address, the whole text
// is the host.
std::optional<HostPort> parseServer(const QString& entry) {
    const QString e = entry.trimmed();
    HostPort hp;
    QString portText;
    if (e.startsWith(u'[')) {
        const qsizetype close = e.indexOf(u']');
        if (close < 0) return std::nullopt;
        hp.host = e.mid(1, close - 1);
        const QString rest = e.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) return std::nullopt;
            portText = rest.mid(1);
        }
    } else if (e.count(u':') == 1) {
        const qsizetype colon = e.indexOf(u':');
        hp.host = e.left(colon);
        portText = e.mid(colon + 1);
    } else {
        hp.host = e;
    }
    if (hp.host.isEmpty()) return std::nullopt;
    // A null text means that no port was written, and hp.port keeps the value HostPort starts
    // with. A written port must lie in 1 to 65535.
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port < 1 || port > 65535) return std::nullopt;
        hp.port = quint16(port);
    }
    return hp;
}

namespace {
// The last ':' at or before from and not before stop; -1 when there is none.
qsizetype lastColonFrom(const QString& text, qsizetype from, qsizetype stop) {
    for (qsizetype i = std::min(from, text.size() - 1); i >= stop && i >= 0; --i)
        if (text[i] == u':') return i;
    return -1;
}
} // namespace

// Finds the zone word first and reads backwards from it: the time, then the comma before the year,
// then the comma before the month. In "Sunday, Oct 05, 2003 12:34:56 PDT" the nearer comma has the
// day 05 before it and the year 2003 after it. Positions named p, t, k and k2 are 1-based, those
// named c1, c2, k0 and k20 are 0-based.
std::optional<qint64> ReadSiteTime(const QString& text, qint32 FetchSecs, qint64 nowUtcMs, qint32& ScanPos) {
    using PageScan::between;
    for (const char* word : {"PDT", "PST"}) {
        const QLatin1String zone(word);
        for (qint32 p = PageScan::find(text, zone, 1); p > 0; p = PageScan::find(text, zone, p + 1)) {
            ScanPos = p;
            // The time h:mm:ss ends at most two blanks before the zone word; a candidate without
            // it (an earlier word holding the letters) is passed over. Its colons stand within
            // eleven characters before the word, so only those are looked at.
            const qsizetype near = std::max<qsizetype>(0, qsizetype(p) - 12);
            const qsizetype c2 = lastColonFrom(text, p - 1, near);
            if (c2 <= 0) continue;
            const qsizetype c1 = lastColonFrom(text, c2 - 1, near);
            if (c1 < 0) continue;
            // Two characters before the first colon, 1-based: the first digit of "12:34:56", or
            // the blank before "9:05:07", which is trimmed off below.
            const qint32 t = qint32(c1 + 1) - 2;
            if (p - t > 10) continue;
            ScanPos = t;

            const QTime time =
                QTime::fromString(between(text, t, t + 8).trimmed(), QStringLiteral("H:mm:ss"));
            const qsizetype k0 = t >= 1 ? text.lastIndexOf(u',', t - 1) : -1;
            // From here on a failure ends the search instead of trying the next zone word: a time
            // was found, but its date cannot be read.
            if (k0 < 0) return std::nullopt;
            const qint32 k = qint32(k0 + 1);
            const qsizetype k20 = k >= 2 ? text.lastIndexOf(u',', k - 2) : -1;
            if (k20 < 0) return std::nullopt;
            const qint32 k2 = qint32(k20 + 1);

            bool yearOk = false, dayOk = false;
            const QString yearText = between(text, k + 2, k + 6).trimmed();
            int year = yearText.toInt(&yearOk);
            const int day = between(text, k - 2, k).trimmed().toInt(&dayOk);
            const int month = General::MonthFromName(between(text, k2 + 1, t)).toInt();
            if (!yearOk || !dayOk || month < 1 || year < 0) return std::nullopt;
            if (yearText.size() <= 2)
                year = DatePicture::expandTwoDigitYear(
                    year, QDateTime::fromMSecsSinceEpoch(nowUtcMs, Qt::UTC).date().year());
            const QDate date(year, month, day);
            const std::optional<qint64> instant = General::PacificInstant(date, time, zone);
            if (!instant) return std::nullopt;
            // Moves the printed time on by the seconds of the fetch and one more: with FetchSecs 2
            // the result lies 3000 ms after the time on the page.
            return *instant + qint64(FetchSecs) * 1000 + 1000;
        }
    }
    return std::nullopt;
}

TimePage ReadTimePage(const QString& page, qint32 FetchSecs, qint64 nowUtcMs) {
    TimePage out;
    out.PagePlainText = HtmlDoc::render(page);
    out.NewTime = ReadSiteTime(out.PagePlainText, FetchSecs, nowUtcMs, out.ScanPos);
    return out;
}

// Works on the text already in items.PagePlainText and on the last FetchSecs, so both must belong
// to the same fetched page.
std::optional<qint64> ReadSiteTime(Context& ctx) {
    ItemsState& items = ctx.items;
    const qint64 now = ctx.clock().nowUtcMs();
    if (ctx.ports.timeLocale) items.TimeZoneState = ctx.timeLocale().queryTimeZone(now, items.TZInfo);
    return ReadSiteTime(items.PagePlainText, ctx.bidding.FetchSecs, now, items.ScanPos);
}

bool TakeTimeData(Context& ctx, const QByteArray& data) {
    QString& reply = ctx.bidding.TimeReply;
    // Latin-1 gives one character per byte, so the room counts for both: with 200 characters held,
    // 56 of 100 new bytes are taken and the rest dropped. A full reply counts as complete, so a
    // server that never sends "*" cannot go on without end.
    const qsizetype room = kReplyLimit - reply.size();
    if (room > 0) reply += QString::fromLatin1(data.left(room));
    return reply.contains(u'*') || reply.size() >= kReplyLimit;
}

// All fields are found by their distance from the first "-", the one after the two-digit year. In
// "60000 23-02-25 12:00:00 00 0 0 796.1" the month starts 1 after it, the day 4, the time 7 and
// the advance 23.
std::optional<DaytimeReading> ReadDaytimeReply(const Context& ctx, const QString& reply) {
    const qsizetype p = reply.indexOf(u'-');
    if (p < 2) return std::nullopt;
    auto number = [&reply](qsizetype from, qsizetype n, bool& ok) {
        const QString s = reply.mid(from, n);
        // Length and digits are checked here because toInt alone would also accept a sign or
        // surrounding blanks, and so a shifted field.
        ok = s.size() == n && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        return ok ? s.toInt() : 0;
    };
    bool okY, okM, okD;
    const int yy = number(p - 2, 2, okY);
    const int month = number(p + 1, 2, okM);
    const int day = number(p + 4, 2, okD);
    if (!okY || !okM || !okD) return std::nullopt;
    const QTime time = QTime::fromString(reply.mid(p + 7, 8), QStringLiteral("HH:mm:ss"));
    const QDate date(DatePicture::expandTwoDigitYear(yy, ctx.clock().nowUtc().date().year()), month, day);
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    DaytimeReading r;
    r.utcMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    QString adv = reply.mid(p + 23, 5).trimmed();
    const qsizetype dot = adv.indexOf(u'.');
    if (dot >= 0) adv.truncate(dot);
    bool ok = false;
    const int ms = adv.toInt(&ok);
    // Only whole milliseconds are kept, so "796.1" gives 796. An unreadable advance counts as 0
    // and does not spoil the reply.
    r.msAdv = ok ? ms : 0;
    return r;
}

// The two figures have opposite signs: difference is positive when the program clock is behind,
// correction when it is ahead. With the clock 200 ms past the stamp and an advance of 50,
// correction is 0.25. Both use the one reading u, taken before the clock is set.
Change ApplyDaytime(Context& ctx, const DaytimeReading& reading) {
    Change c;
    const qint64 u = ctx.clock().nowUtcMs();
    c.difference = secondsBetween(u, reading.utcMs);
    // How far the program's clock ran ahead of the server's stamp, less its advance; taken on the
    // whole instants, so a minute turning between the two does not add 60 s.
    if (c.difference > -30 && c.difference < 30)
        c.correction = double(u - reading.utcMs + reading.msAdv) / 1000.0;
    // The stamp is read as the time msADV later, as the correction above takes it. Only an offset
    // is set, so that time goes in at once, with no wait that would hold the page channel and the
    // window meanwhile.
    SetProgramClock(ctx, reading.utcMs - qMax(0, reading.msAdv));
    return c;
}

void SetProgramClock(Context& ctx, qint64 instantUtcMs) {
    Clock& clock = ctx.clock();
    // Taking the present offset out first makes the new one replace it rather than add to it. With
    // the clock at 10000 and an offset of 500 the system is at 9500; setting 9800 gives an offset
    // of 300.
    const qint64 systemMs = clock.nowUtcMs() - clock.offsetMs();
    clock.setOffsetMs(instantUtcMs - systemMs);
}

QString ResultText(qint64 difference) {
    // One second either way is shown as none, since clocks a few milliseconds apart can stand on
    // two sides of a turning second.
    if (difference >= -1 && difference <= 1) return QStringLiteral("0 Seconds Difference......");
    if (difference < 0) return QString::number(-difference) + QStringLiteral(" Seconds Ahead......");
    return QString::number(difference) + QStringLiteral(" Seconds Behind......");
}

// serverIndex reaches only the log; the site path passes 0. ShiftState 3 selects the report in
// thousandths of a second, where a missing correction shows as 0.000.
void Report(Context& ctx, const Change& change, int serverIndex) {
    if (ctx.ports.timeLocale) General::GetTimeZone(ctx);
    const QString index = QStringLiteral(" ") + QString::number(serverIndex);
    if (ctx.main.ShiftState == 3) {
        const QString correction = correctionText(change.correction.value_or(0.0));
        ctx.MsgLab().setText(QStringLiteral("Clock Set...... ") + correction +
                             QStringLiteral(" Second Correction....."));
        OpLog::Write(ctx, QStringLiteral(" - Clock Set - Time Server ") + index +
                              QStringLiteral(" - Change ") + correction);
        return;
    }
    const QString result = ResultText(change.difference);
    ctx.MsgLab().setText(QStringLiteral("Clock Set...... ") + result);
    // Read as a number here, so a TimeSync text that is not one counts as 0 and gets the time
    // server wording.
    const double source = SettingValue::readNumber(timeSyncText(ctx)).value_or(0.0);
    if (source != 0.0)
        OpLog::Write(ctx, QStringLiteral(" - Clock Set - eBay Time ") + QStringLiteral(" - ") + result);
    else
        OpLog::Write(ctx,
                     QStringLiteral(" - Clock Set - Time Server ") + index + QStringLiteral(" - ") + result);
}

} // namespace ClockSync
