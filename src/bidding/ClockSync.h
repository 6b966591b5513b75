#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

struct Context;

// Sets the program's clock offset from the auction site's time page (setting TimeSync "1") or
// from the daytime servers ("0") and reports the difference in the status line and the log.
// Runs to its end, processing events while it waits. The machine's clock is never touched.
void SetSysClock(Context& ctx);

// The daytime connection's handlers: data waiting on ctx.bidding.Winsock, and its failure.
void Winsock_DataArrival(Context& ctx, qint64 bytesTotal);
void Winsock_Error(Context& ctx, int number);

namespace ClockSync {

// The daytime servers: seven "host[:port]" entries (port 13 when none is given) in section
// "SiteHosts" of application "TQRev12", keys "Daytime0" to "Daytime6", tried in that order.
constexpr int kServerCount = 7;
constexpr quint16 kDaytimePort = 13;
QString serverKey(int index);
QString defaultServer(int index);
// The stored entry, or the default when none (or an empty one) is stored.
QString server(const Context& ctx, int index);
bool setServer(Context& ctx, int index, const QString& hostAndPort);

struct HostPort {
    QString host;
    quint16 port = kDaytimePort;
};
// "host", "host:port", "[v6 address]:port"; nothing for an empty host or a port that is not 1-65535.
std::optional<HostPort> parseServer(const QString& entry);

// The new time of the site path: the time on the page's rendered text as an instant by its own
// zone word, plus FetchSecs (the page's download, in whole seconds) and one second; a two-digit
// year reads around the year (UTC) of nowUtcMs. Nothing when the text holds no readable date and
// time before a "PDT" or "PST". ScanPos is left where the reading stopped.
std::optional<qint64> ReadSiteTime(const QString& plainText, qint32 FetchSecs, qint64 nowUtcMs,
                                   qint32& ScanPos);

// The site's time page, rendered and read.
struct TimePage {
    QString PagePlainText;
    std::optional<qint64> NewTime; // as ReadSiteTime gives it
    qint32 ScanPos = 0;
};
TimePage ReadTimePage(const QString& page, qint32 FetchSecs, qint64 nowUtcMs);

// ReadSiteTime of PagePlainText with the context's FetchSecs and clock, leaving ScanPos; re-reads
// the local zone as every conversion of a site time does.
std::optional<qint64> ReadSiteTime(Context& ctx);

// Takes data the daytime server sent into TimeReply. True once the reply is whole: the line's
// "*" came or 256 bytes did.
bool TakeTimeData(Context& ctx, const QByteArray& data);

struct DaytimeReading {
    qint64 utcMs = 0; // the server's time, at millisecond 0
    qint32 msAdv = 0; // whole milliseconds the server's stamp runs ahead
};
// Reads a reply in the time service's format "JJJJJ YR-MO-DA HH:MM:SS TT L H msADV UTC(NIST) OTM".
// Nothing when it has no "-" or its date and time are not valid.
std::optional<DaytimeReading> ReadDaytimeReply(const Context& ctx, const QString& reply);

struct Change {
    qint64 difference = 0;            // whole seconds, positive when the program's clock was behind
    std::optional<double> correction; // seconds; the daytime path within 30 s only
};
// The daytime path's setting: the difference and correction against the program's clock, then
// the clock set at once to the server's time less msADV (the stamp is the time msADV later).
Change ApplyDaytime(Context& ctx, const DaytimeReading& reading);

// Makes the program's clock read the instant now.
void SetProgramClock(Context& ctx, qint64 instantUtcMs);

// "0 Seconds Difference......", "<n> Seconds Ahead......" or "<n> Seconds Behind......".
QString ResultText(qint64 difference);

// The report: status line and log, by ShiftState and TimeSync; re-reads the time zone first.
void Report(Context& ctx, const Change& change, int serverIndex);

} // namespace ClockSync
