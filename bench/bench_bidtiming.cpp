// How late a bid reaches the local site after its moment (end - lead, on the program clock),
// with the site in its own process (tq-mocksite), idle, beside a process that writes and syncs a
// large file in a loop, and beside four CPU-burning processes. Bids come in groups, each started
// at a random sub-second point of the clock with the scheduler's timers opened anew, and the clock
// offset is changed by a fraction of a second once in a run. The groups take turns (A B A B): the
// item list saved by the list writer off the thread, as the program does, and saved at once on
// the thread, as before. Beside each figure, measured on the same bids: the program's own share,
// from the start of the tick that placed the bid to the post's arrival. Every bid later than
// 60 ms is printed with its phases. TQ_BID_GROUPS sets the groups of each kind (28: 308 bids).
// A second run plays sounds beside the posts: every other post is preceded by 100 ms by a
// failed validation's "Alert" three times, on a player that takes each sound's real length (A),
// in turns with groups that play no sound (B). TQ_BID_SOUND_BLOCKING=1 plays A's sounds on the
// program's thread instead, as before the sound queue.
#include "BenchSite.h"
#include "BenchTiming.h"
#include "Context.h"
#include "LivePorts.h"
#include "OperationLog.h"
#include "Sounds.h"
#include "bidding/BidChannels.h"
#include "bidding/Scheduler.h"
#include "items/RemainingTime.h"
#include "platform/Protector.h"
#include "platform/SnapshotWriter.h"
#include "platform/SoundPlayer.h"
#include "platform/SoundQueue.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBidsPerGroup = 11; // one a second

int groupsOfEachKind() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TQ_BID_GROUPS", &ok);
    return ok && n > 0 ? n : 28;
}
constexpr qint32 kLead = 2;

// The site's one user: each bid signs in as this user before its post.
const QString kUser = QStringLiteral("bidder");
const QString kPassword = QStringLiteral("bidder pw");

// tq-mocksite in its own process, knowing the user; every bid post's arrival instant (the
// site's system clock) is read from its request log on stderr. Sign-in posts carry no item and
// are not counted.
struct SiteProcess {
    BenchSite site;
    QTemporaryDir dir;
    QString baseUrl;
    std::vector<qint64> postArrivals;
    QByteArray pending;

    bool start() {
        const QString scenario = dir.filePath(QStringLiteral("user.json"));
        QFile file(scenario);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QStringLiteral(R"({"users": [{"id": "%1", "password": "%2"}], "auctions": []})")
                           .arg(kUser, kPassword)
                           .toUtf8()) < 0)
            return false;
        file.close();
        QProcess& proc = site.proc;
        QObject::connect(&proc, &QProcess::readyReadStandardError, &proc, [this, &proc] {
            pending += proc.readAllStandardError();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() >= 2 && parts[1] == "POST" && line.contains(" item=")) {
                    const QDateTime at =
                        QDateTime::fromString(QString::fromLatin1(parts[0]), Qt::ISODateWithMs);
                    if (at.isValid()) postArrivals.push_back(at.toMSecsSinceEpoch());
                }
            }
        });
        if (!site.start(QStringLiteral(TQ_MOCKSITE),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--daytime-port"),
                         QStringLiteral("0"), QStringLiteral("--scenario"), scenario}))
            return false;
        baseUrl = site.baseUrl();
        return true;
    }
};

// This benchmark run again as a process that writes a large file and syncs it, over and over;
// started and ended by its process id.
constexpr char kDiskWriterArg[] = "--disk-writer";

int diskWriterMain(const char* path) {
    std::vector<char> chunk(1 << 20, 'x');
    for (;;) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return 1;
        for (int i = 0; i < 128; ++i)
            if (::write(fd, chunk.data(), chunk.size()) < 0) break;
        ::fsync(fd);
        ::close(fd);
    }
}

struct DiskWriter {
    QProcess proc;
    QString path;
    explicit DiskWriter(const QString& folder) : path(folder + QStringLiteral("/disk-writer.bin")) {
        proc.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kDiskWriterArg), path});
        proc.waitForStarted(2000);
    }
    ~DiskWriter() {
        proc.terminate();
        proc.waitForFinished(5000);
        QFile::remove(path);
    }
};

// A sound device: each play takes the real length of the program's own sound of that name.
class SleepingPlayer : public SoundPlayer {
public:
    void playBlocking(const QString& wavPath) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(lengthMs(QFileInfo(wavPath).fileName())));
    }

private:
    // The data chunk's bytes over the format's bytes a second.
    static qint64 lengthMs(const QString& name) {
        QFile f(QStringLiteral(TQ_RESOURCES "/Sounds/") + name);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QByteArray wav = f.readAll();
        auto u32 = [&wav](qsizetype at) {
            return at + 4 <= wav.size() ? qFromLittleEndian<quint32>(wav.constData() + at) : 0u;
        };
        quint32 byteRate = 0;
        for (qsizetype at = 12; at + 8 <= wav.size();) {
            const QByteArray id = wav.mid(at, 4);
            const quint32 size = u32(at + 4);
            if (id == "fmt ") byteRate = u32(at + 16);
            if (id == "data" && byteRate > 0) return qint64(size) * 1000 / byteRate;
            at += 8 + size + (size & 1);
        }
        return 0;
    }
};

// What happened to one bid, in program-clock milliseconds (-1: did not happen or not seen).
struct BidPhases {
    qint64 mark = 0;
    qint64 tick = -1;       // the tick that placed it started
    qint64 queued = -1;     // that tick ended: the post was handed to the network in it
    qint64 connecting = -1; // a new connection was begun for it
    qint64 sent = -1;       // the request (headers and body) went out
    qint64 arrived = -1;    // the site logged it
    qint64 headers = -1;    // the reply's headers came in
    qint64 reply = -1;      // the reply was whole
    qint64 handled = -1;    // the reply's handler (with its save) returned
    bool idleChannel = true;
    qint64 stallMs = 0; // the longest the thread went without events between tick and reply
};

struct Live : LivePorts {
    QTemporaryDir dir;
    // The stored password's key, in the bench's own folder (no keyring).
    Protector protector{dir.path() + QStringLiteral("/config/tessaly-quillon")};
    SnapshotWriter listWriter;
    std::unique_ptr<Context> ctx;
    // Program-clock start of the tick that moved each item off "Bid Validated".
    QMap<QString, qint64> placedTick;
    QMap<QString, BidPhases> phases;
    // Stretches in which the thread ran no events: [start, end] on the program clock.
    std::vector<std::pair<qint64, qint64>> stalls;
    QTimer heartbeat;
    qint64 lastBeat = 0;
    SleepingPlayer player;
    SoundQueue soundQueue{player};
    // A failed validation's sound, 100 ms before every other bid's moment.
    std::unique_ptr<PumpTimer> sounder;

    explicit Live(const QString& baseUrl) : LivePorts(QTimeZone::utc()) {
        Ports ports = LivePorts::ports();
        ports.protector = &protector;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("Saved Items"));
        OpLog::Open(*ctx);
        for (SiteHost host : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Listings,
                              SiteHost::Bid, SiteHost::Feedback})
            SiteHosts::setAddress(*ctx, host, baseUrl);
        PageChannel::openChannels(*ctx);
        General::StoreUserPass(*ctx, kUser, kPassword);
        // The program's handlers, with the end of each reply's handling noted.
        for (int k = 1; k <= 4; ++k) {
            TransferChannel* ch = BidChannels::channel(*ctx, k);
            QObject::connect(ch, &TransferChannel::stateChanged, ch, [this, k](int state) {
                const QString num = ctx->bidding.Chan[k - 1].ChanItemNum;
                BidChannels::StateChanged(*ctx, k, state);
                if (phases.contains(num) && state != TransferChannel::StateResponseReceived)
                    phases[num].handled = clock.nowUtcMs();
            });
        }
        heartbeat.setInterval(5);
        QObject::connect(&heartbeat, &QTimer::timeout, [this] {
            const qint64 now = clock.nowUtcMs();
            if (lastBeat != 0 && now - lastBeat > 50) stalls.emplace_back(lastBeat, now);
            lastBeat = now;
        });
        heartbeat.start();
    }
    ~Live() {
        sounder.reset();
        listWriter.finish();
        OpLog::Close(*ctx);
    }

    // The program's way (the list writer) or the earlier one (each save written at once).
    void saveOffThread(bool on) {
        listWriter.finish();
        ctx->ports.listWriter = on ? &listWriter : nullptr;
    }

    // Sounds beside the posts (on the queue, or on this thread when blocking), or none.
    void playSounds(bool on, bool blocking) {
        ctx->ports.sound = &player;
        ctx->ports.soundQueue = blocking ? nullptr : &soundQueue;
        sounder.reset();
        if (!on) return;
        sounder = std::make_unique<PumpTimer>(pump, 2000,
                                              [this] { SoundEffects(*ctx, QStringLiteral("Alert"), 3); });
        sounder->lockToClock(900);
        sounder->setEnabled(true);
    }

    // Follows the post each newly placed item's tick handed to the network.
    void watchPosts(qint64 tickStart, qint64 tickEnd, int idleBefore) {
        QStringList placed;
        for (int i = 1; i <= ctx->items.ItemCount; ++i) {
            const AuctionItem& it = ctx->items.AucItems[i];
            if (it.BidStatus != QLatin1String("Bid Validated") && phases.contains(it.ItemNum) &&
                phases[it.ItemNum].tick < 0)
                placed << it.ItemNum;
        }
        QList<QNetworkReply*> fresh;
        for (QNetworkReply* r : session.manager().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
            if (!r->property("benchSeen").toBool() && r->operation() == QNetworkAccessManager::PostOperation)
                fresh << r;
        for (int n = 0; n < placed.size(); ++n) {
            BidPhases& p = phases[placed[n]];
            p.tick = tickStart;
            p.queued = tickEnd;
            p.idleChannel = idleBefore > n;
            if (n >= fresh.size()) continue;
            QNetworkReply* r = fresh[n];
            r->setProperty("benchSeen", true);
            const QString num = placed[n];
            auto note = [this, num](qint64 BidPhases::*field) {
                return [this, num, field] {
                    BidPhases& q = phases[num];
                    if (q.*field < 0) q.*field = clock.nowUtcMs();
                };
            };
            QObject::connect(r, &QNetworkReply::socketStartedConnecting, r, note(&BidPhases::connecting));
            QObject::connect(r, &QNetworkReply::requestSent, r, note(&BidPhases::sent));
            QObject::connect(r, &QNetworkReply::metaDataChanged, r, note(&BidPhases::headers));
            QObject::connect(r, &QNetworkReply::finished, r, note(&BidPhases::reply));
        }
    }

    // The scheduler's timers as the program opens them, the tick watched for the bench's share.
    void openTimers() {
        Scheduler::openTimers(*ctx);
        BiddingState& b = ctx->bidding;
        b.ScanItems = std::make_unique<PumpTimer>(pump, 250, [this] {
            const qint64 start = clock.nowUtcMs();
            int idle = 0;
            for (int k = 1; k <= 4; ++k)
                if (!BidChannels::channel(*ctx, k)->stillExecuting()) ++idle;
            ScanItems_Timer(*ctx);
            const qint64 end = clock.nowUtcMs();
            for (int i = 1; i <= ctx->items.ItemCount; ++i) {
                const AuctionItem& it = ctx->items.AucItems[i];
                if (it.BidStatus != QLatin1String("Bid Validated") && !placedTick.contains(it.ItemNum))
                    placedTick.insert(it.ItemNum, start);
            }
            watchPosts(start, end, idle);
        });
        b.ScanItems->lockToClock(Scheduler::kTickPhaseMs);
        b.ScanItems->setEnabled(true);
    }
};

struct Sample {
    std::vector<double> late, share;
    // Of the bids whose post found an idle channel.
    std::vector<double> lateIdleChannel;
};

// Bids later than this are printed (TQ_BID_PRINT_MS, else 60).
int printAboveMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TQ_BID_PRINT_MS", &ok);
    return ok ? ms : 60;
}

// Prints a bid's phases, relative to its moment.
void printLate(const char* kind, const QString& num, double late, const BidPhases& p) {
    auto rel = [&](qint64 t) { return t < 0 ? QStringLiteral("-") : QString::number(t - p.mark); };
    std::fprintf(stderr,
                 "late bid %s item %s: %.0f ms; tick %s, queued %s, connecting %s, sent %s, arrived %s, "
                 "headers %s, reply %s, handled %s; %s; longest stall %lld ms\n",
                 kind, qPrintable(num), late, qPrintable(rel(p.tick)), qPrintable(rel(p.queued)),
                 qPrintable(rel(p.connecting)), qPrintable(rel(p.sent)), qPrintable(rel(p.arrived)),
                 qPrintable(rel(p.headers)), qPrintable(rel(p.reply)), qPrintable(rel(p.handled)),
                 p.idleChannel ? "idle channel" : "no idle channel", static_cast<long long>(p.stallMs));
}

// Groups taking turns between the list writer (A) and saves at once (B); the offset moves once,
// in the middle group.
// setup(true) readies an A group, setup(false) a B group.
void runGroups(Live& s, SiteProcess& site, Sample& offThread, Sample& atOnce, int& serial,
               const std::function<void(bool)>& setup) {
    QRandomGenerator rng(0x7145u + serial);
    const int groups = 2 * groupsOfEachKind();
    for (int g = 0; g < groups; ++g) {
        const bool writer = (g % 2 == 0);
        Sample& out = writer ? offThread : atOnce;
        setup(writer);
        // Start at a random point of the program clock's second, with the timers opened anew.
        const qint64 now = s.clock.nowUtcMs();
        const qint64 startAt = (now / 1000 + 1) * 1000 + rng.bounded(1000);
        s.pump.pauseMs(startAt - now);
        s.openTimers();
        const qint64 firstMark = (s.clock.nowUtcMs() / 1000 + 2) * 1000;
        ItemsState& items = s.ctx->items;
        items.AucItems.resize(1);
        QMap<QString, qint64> marks;
        for (int k = 0; k < kBidsPerGroup; ++k) {
            AuctionItem it;
            it.ItemNum = QString::number(900000 + serial++);
            const qint64 mark = firstMark + k * 1000;
            it.EndTime = General::FormatItemEndTime(*s.ctx, mark + kLead * 1000);
            it.MaxBid = QStringLiteral("10.00");
            it.Qty = QStringLiteral("1");
            it.BidUser = kUser;
            it.BidKey = QStringLiteral("k");
            it.PassKey = QStringLiteral("p");
            it.BidLead = kLead;
            it.BidStatus = QStringLiteral("Bid Validated");
            it.Category = QStringLiteral("General");
            items.AucItems.append(it);
            marks.insert(it.ItemNum, mark);
            s.phases[it.ItemNum].mark = mark;
        }
        items.ItemCount = qint16(kBidsPerGroup);
        const size_t before = site.postArrivals.size();
        const qint64 groupOffset = s.clock.offsetMs();
        // The offset moves by 370 ms half a second after a bid of the middle group.
        bool moved = false;
        const qint64 moveAt = firstMark + 5 * 1000 + 500;
        const qint64 limit = s.clock.monotonicMs() + (kBidsPerGroup + 6) * 1000;
        while (site.postArrivals.size() < before + kBidsPerGroup && s.clock.monotonicMs() < limit) {
            if (g == groups / 2 && !moved && s.clock.nowUtcMs() >= moveAt) {
                moved = true;
                const qint64 shift = 370;
                // Marks still to come move with the program clock: they are instants on it.
                s.clock.setOffsetMs(s.clock.offsetMs() + shift);
            }
            s.pump.waitUntil([&] { return site.postArrivals.size() >= before + kBidsPerGroup; }, 50);
        }
        s.pump.pauseMs(300);
        // Arrivals and marks in order, one bid a second: the k-th arrival is the k-th bid.
        std::vector<qint64> arrived(site.postArrivals.begin() + qsizetype(before), site.postArrivals.end());
        std::sort(arrived.begin(), arrived.end());
        int k = 0;
        for (auto m = marks.cbegin(); m != marks.cend() && k < int(arrived.size()); ++m, ++k) {
            // Arrival on the program clock: the site's system instant plus the offset in force
            // when the bid was due (the shift lies half a second away from every bid).
            const qint64 offset = (moved && m.value() > moveAt) ? s.clock.offsetMs() : groupOffset;
            const qint64 at = arrived[size_t(k)] + offset;
            const double late = double(at - m.value());
            out.late.push_back(late);
            if (s.placedTick.contains(m.key())) out.share.push_back(double(at - s.placedTick.value(m.key())));
            BidPhases& p = s.phases[m.key()];
            p.arrived = at;
            const qint64 until = p.handled >= 0 ? p.handled : at;
            for (const auto& [from, to] : s.stalls)
                if (to >= p.tick && from <= until) p.stallMs = std::max(p.stallMs, to - from);
            if (p.idleChannel) out.lateIdleChannel.push_back(late);
            if (late > printAboveMs()) printLate(writer ? "A" : "B", m.key(), late, p);
        }
        for (int missing = k; missing < kBidsPerGroup; ++missing) {
            out.late.push_back(double((kBidsPerGroup + 6) * 1000)); // a lost bid counts as very late
            std::fprintf(stderr, "lost bid %s in group %d\n", writer ? "A" : "B", g);
        }
        s.stalls.clear();
        items.AucItems.resize(1);
        items.ItemCount = 0;
        s.pump.pauseMs(200);
    }
}

void report(benchmark::State& state, const std::string& prefix, const Sample& s) {
    const Spread late = Spread::of(s.late);
    const Spread share = Spread::of(s.share);
    const Spread idle = Spread::of(s.lateIdleChannel);
    state.counters[prefix + "bids"] = double(s.late.size());
    reportSpread(state, prefix + "late", late, "_ms", WithP95::Yes);
    state.counters[prefix + "idle_channel_late_max_ms"] = idle.max;
    reportSpread(state, prefix + "own_share", share, "_ms", WithP95::Yes);
}

enum Load { Idle = 0, Disk = 1, Cpu = 2 };

// The site in its own process and the program's live ports on it; every group runs under the
// load, configure(live, a) setting the group's variant. Ends with configure(live, false).
template <class Configure>
bool runUnderLoad(benchmark::State& state, Load loadKind, Sample& a, Sample& b, Configure configure) {
    SiteProcess site;
    if (!site.start()) {
        state.SkipWithError("tq-mocksite did not start");
        return false;
    }
    Live s(site.baseUrl);
    int serial = 0;
    for (auto _ : state) {
        std::unique_ptr<Burners> burners;
        std::unique_ptr<DiskWriter> disk;
        if (loadKind == Cpu) burners = std::make_unique<Burners>(4);
        if (loadKind == Disk) disk = std::make_unique<DiskWriter>(s.dir.path());
        runGroups(s, site, a, b, serial, [&s, &configure](bool x) { configure(s, x); });
    }
    configure(s, false);
    return true;
}

void BM_BidLateness(benchmark::State& state) {
    const Load loadKind = Load(state.range(0));
    Sample offThread, atOnce;
    if (!runUnderLoad(state, loadKind, offThread, atOnce, [](Live& s, bool a) { s.saveOffThread(a); }))
        return;
    report(state, "", offThread);
    report(state, "base_", atOnce);
    const char* load = loadKind == Cpu    ? "beside 4 CPU burners"
                       : loadKind == Disk ? "beside a disk writer"
                                          : "idle";
    state.SetLabel(std::string("ms late ") + load +
                   "; list saved off the thread, base_ = saved at once; own share = tick to arrival");
}

void BM_BidLatenessWithSound(benchmark::State& state) {
    const Load loadKind = Load(state.range(0));
    const bool blocking = qEnvironmentVariableIntValue("TQ_BID_SOUND_BLOCKING") == 1;
    Sample withSound, silent;
    if (!runUnderLoad(state, loadKind, withSound, silent, [blocking](Live& s, bool a) {
            s.saveOffThread(true);
            s.playSounds(a, blocking);
        }))
        return;
    report(state, "", withSound);
    report(state, "base_", silent);
    state.SetLabel(
        std::string("ms late ") + (loadKind == Cpu ? "beside 4 CPU burners" : "idle") +
        (blocking ? "; Alert x3 played on the program's thread" : "; Alert x3 played on the sound queue") +
        " before every other bid, base_ = no sound");
}

} // namespace

BENCHMARK(BM_BidLateness)->Arg(Idle)->Arg(Disk)->Arg(Cpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BidLatenessWithSound)->Arg(Idle)->Arg(Cpu)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kDiskWriterArg) == 0) return diskWriterMain(argv[2]);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
