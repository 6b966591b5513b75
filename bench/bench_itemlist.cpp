// Load and save of a full item list (32,767 items), each beside a plain copy of a file of the
// same size measured in the same run.
#include "BenchTiming.h"
#include "Context.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/TimeLocale.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// A context on the real clock over the program folder dir, in one fixed zone and locale.
struct ListContext {
    SystemClock clock;
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    // Declared after the clock and the time locale, so it is destroyed before them: its ports
    // carry their addresses.
    std::unique_ptr<Context> ctx;

    explicit ListContext(const QString& dir) {
        Ports ports;
        ports.clock = &clock;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir));
    }
};

// The fixture the benchmarks share: it fills a list, has the program save it once, and times two
// plain ways of copying the saved file as yardsticks. The member order matters, since live is
// built from dir's path and the two references point into live.
struct Setup {
    QTemporaryDir dir;
    ListContext live{dir.path()};
    SystemClock& clock = live.clock;
    std::unique_ptr<Context>& ctx = live.ctx;
    AuctionItemList items;
    QString listPath;
    QString copyPath;
    qint64 fileSize = 0;
    double copyNs = 0;        // QFile::copy of the saved list
    double durableCopyNs = 0; // read + write + fsync + rename, what a safe save must at least do

    Setup() {
        listPath = ctx->paths.file("Auction Items.dat");
        copyPath = ctx->paths.file("copy.dat");

        const qint64 now = clock.nowUtcMs();
        // Sixteen entries, to match the % 16 below; "Café" and "€ price" put characters outside
        // ASCII into the titles, so the load has to bring those back too.
        const char* words[] = {"Vintage", "Brass",   "Lamp", "Original", "Box",     "Rare",
                               "Café",    "Signed",  "Lot",  "Mint",     "Antique", "Oak",
                               "Table",   "€ price", "Set",  "Blue"};
        // Element 0 is a placeholder and the items start at 1, so the list holds 32,768 elements
        // while ItemCount is 32767.
        items = AuctionItemList(1);
        items.reserve(32768);
        for (int i = 1; i <= 32767; ++i) {
            AuctionItem it;
            // The step of 7919 keeps the numbers distinct and ten digits long, from 1000007919 to
            // 1259481873.
            it.ItemNum = QString::number(1'000'000'000LL + i * 7919LL);
            QString title;
            // The length is tested before a word is added, so a title passes 46 rather than
            // stopping short of it. For i = 1 the indexes run 7, 10, 13, 0, 3, 6, 9 and give
            // "Signed Antique € price Vintage Original Café Mint", 49 characters once trimmed.
            for (int w = 0; title.size() < 46; ++w)
                title += QString::fromUtf8(words[(i * 7 + w * 3) % 16]) + ' ';
            it.Title = title.trimmed();
            // End times lie a minute apart and all ahead of now, the last almost 23 days out.
            it.EndTime = General::FormatItemEndTime(*ctx, now + i * 60'000LL);
            // The cents are padded to two digits: i = 105 gives "US $105.05", and the minimum bid
            // below, a whole dollar up, "US $106.00".
            it.HighBid = QStringLiteral("US $%1.%2").arg(i % 500).arg(i % 100, 2, 10, QChar('0'));
            it.NumBids = QString::number(i % 37);
            it.MinBid = QStringLiteral("US $%1.00").arg(i % 500 + 1);
            it.HighBidder = i % 5 ? QStringLiteral("bidder%1 (%2)").arg(i % 900).arg(i % 250) : "--";
            it.Seller = QStringLiteral("seller_%1").arg(i % 1200);
            if (i % 3 == 0)
                it.Comment = QStringLiteral("Ask about shipping to Europe before %1").arg(i % 28 + 1);
            it.Category = i % 4 ? "Default" : "Lamps & Lighting";
            it.BidUser = "my_user_id";
            it.ChangeFlags = QString::number(i % 8);
            // Odd items carry a bid and even ones keep the defaults, so the file mixes filled and
            // empty fields.
            if (i % 2) {
                it.MaxBid = QStringLiteral("%1.00").arg(i % 700 + 5);
                it.BidLead = 8 + i % 20;
                it.BidStatus = "BidPending";
            }
            it.Qty = "1";
            it.IntelliBid = i % 6 == 0;
            it.AlarmValue = i % 4 ? QString() : "1281";
            items.append(std::move(it));
        }
        // A copy, so items stays as the reference that BM_LoadItemList compares with and
        // BM_SaveItemList starts from.
        ctx->items.AucItems = items;
        ctx->items.ItemCount = 32767;
        // Saving comes before the size and both yardsticks, which read the file it writes.
        Save_Auction_Items(*ctx, false);
        fileSize = QFileInfo(listPath).size();
        // QFile::copy refuses to overwrite, so the old copy goes first; the removal is part of the
        // measured time.
        copyNs = medianNs([this] {
            QFile::remove(copyPath);
            QFile::copy(listPath, copyPath);
        });
        durableCopyNs = medianNs([this] {
            QFile in(listPath);
            in.open(QIODevice::ReadOnly);
            const QByteArray bytes = in.readAll();
            QSaveFile out(copyPath);
            // Unbuffered, so the bytes have left Qt's own buffer when fsync runs on the handle;
            // otherwise it could sync a file still lacking some of them.
            out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            out.write(bytes);
            ::fsync(out.handle());
            // Renames the temporary file over copyPath, which is why nothing is removed first
            // here.
            out.commit();
        });
    }
};

// Built on the first call. The benchmarks call it ahead of their loops, which keeps the building
// out of their timings, and the --load-once child never calls it.
Setup& setup() {
    static Setup s;
    return s;
}

// Takes the total over all iterations and divides it down to one before comparing: 200 ms over 10
// iterations beside a 10 ms copy gives an x_copy of 2.
void report(benchmark::State& state, double elapsedNs) {
    Setup& s = setup();
    const double perIter = elapsedNs / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * s.fileSize);
    state.counters["file_MB"] = double(s.fileSize) / 1e6;
    state.counters["copy_ms"] = s.copyNs / 1e6;
    state.counters["x_copy"] = perIter / s.copyNs;
    state.counters["x_durable_copy"] = perIter / s.durableCopyNs;
}

// Keeps its own nanosecond total because report needs a figure to set against copyNs and
// durableCopyNs.
template <typename F> void timed(benchmark::State& state, F f) {
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f();
        total += double(timer.nsecsElapsed());
    }
    report(state, total);
}

// Repeats the work behind copyNs as a row of its own, so its x_copy should lie near 1; a value far
// off means the machine changed since setup.
void BM_CopyFile(benchmark::State& state) {
    Setup& s = setup();
    timed(state, [&] {
        QFile::remove(s.copyPath);
        QFile::copy(s.listPath, s.copyPath);
    });
}

void BM_LoadItemList(benchmark::State& state) {
    Setup& s = setup();
    timed(state, [&] {
        Load_Auction_Items(*s.ctx);
        benchmark::DoNotOptimize(s.ctx->items.AucItems.data());
    });
    // Checked after the loop, outside the timing. The placeholder at 0 is left out on both sides.
    if (s.ctx->items.AucItems.mid(1) != s.items.mid(1))
        state.SkipWithError("the list did not load back whole");
}

// The load beside the copy, taking turns (A B A B), so both see the same machine.
void BM_LoadBesideCopy(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        const Samples t = interleaved(
            state, 15, "load", [&] { Load_Auction_Items(*s.ctx); }, "copy",
            [&] {
                QFile::remove(s.copyPath);
                QFile::copy(s.listPath, s.copyPath);
            });
        // Both medians come from these 15 rounds, not from the copyNs taken at setup.
        state.counters["x_copy_medians"] = Spread::of(t.a).median / Spread::of(t.b).median;
    }
}

// The same at start-up: the first load of a process of its own, beside the copy, in turns.
void BM_StartLoadBesideCopy(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        std::vector<double> load, copy;
        for (int i = 0; i < 15; ++i) {
            QProcess p;
            // /proc/self/exe is this same binary; main sees the flag and runs loadOnce on the
            // folder that setup filled.
            p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--load-once"), s.dir.path()});
            p.waitForFinished(120'000);
            bool ok = false;
            const double ms = p.readAllStandardOutput().trimmed().toDouble(&ok);
            // A child that times out has printed no number, so ok is false; one that loaded the
            // wrong number of items exits with 1.
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !ok) {
                state.SkipWithError("the load in a process of its own failed");
                return;
            }
            load.push_back(ms);
            copy.push_back(timeMs([&] {
                QFile::remove(s.copyPath);
                QFile::copy(s.listPath, s.copyPath);
            }));
        }
        reportSpread(state, "load_ms", Spread::of(load));
        reportSpread(state, "copy_ms", Spread::of(copy));
        state.counters["x_copy_medians"] = Spread::of(load).median / Spread::of(copy).median;
    }
}

// The child's part: one load of the list in dir, its milliseconds printed.
int loadOnce(const QString& dir) {
    ListContext live(dir);
    // The context is built before the clock starts, so neither that nor the process start counts
    // as load time.
    const double ms = timeMs([&] { Load_Auction_Items(*live.ctx); });
    std::printf("%.3f\n", ms);
    return live.ctx->items.ItemCount == 32767 ? 0 : 1;
}

void BM_SaveItemList(benchmark::State& state) {
    Setup& s = setup();
    // Earlier benchmarks may have replaced the list by loading, so the reference list is put back
    // before saving.
    s.ctx->items.AucItems = s.items;
    s.ctx->items.ItemCount = 32767;
    timed(state, [&] { Save_Auction_Items(*s.ctx, false); });
}

// Each load after the first reads the file that the iteration before it saved.
void BM_LoadAndSaveItemList(benchmark::State& state) {
    Setup& s = setup();
    timed(state, [&] {
        Load_Auction_Items(*s.ctx);
        Save_Auction_Items(*s.ctx, false);
    });
}

} // namespace

BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadItemList)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration, as the body runs its own 15 rounds; real time, because waiting for the disk or a
// child is not CPU time of this process.
BENCHMARK(BM_LoadBesideCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartLoadBesideCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveItemList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndSaveItemList)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Handled before the benchmark library sees the arguments, so the child prints its one number
    // and nothing else for the parent to parse.
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0)
        return loadOnce(QString::fromLocal8Bit(argv[2]));
    return runBenchmarks(argc, argv);
}
