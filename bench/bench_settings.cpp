// The settings store: one read at 100, 10,000 and 100,000 keys beside a bare stat() of the same
// file (what any read that notices a change on disk must do), and one write beside
// WholeFile::write of the same bytes; each pair measured in the same run, interleaved (A B A B),
// with min, median and max.
#include "BenchTiming.h"
#include "platform/FileSettingsStore.h"
#include "platform/WholeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

// Goes with the TQRev12.ini paths below: the store is given only a folder and this name, so the
// two must stay in step.
const QString kApp = QStringLiteral("TQRev12");

struct Figures {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
};

// The ratio is the first median over the baseline's, so 0.50 beside 0.25 prints 2.00, and above 1
// means slower than the baseline.
void print(const char* what, const char* unit, const Figures& a, const char* baseline, const Figures& b) {
    const Spread sa = Spread::of(a.v), sb = Spread::of(b.v);
    std::printf("%-28s %s %s\n", what, spreadText(sa, 9, 3).c_str(), unit);
    std::printf("  %-26s %s %s   (ratio of medians %.2f)\n", baseline, spreadText(sb, 9, 3).c_str(), unit,
                sa.median / sb.median);
}

// A settings file of that many keys: the usual sections, the rest in Links.
QByteArray fileOf(int keys) {
    QByteArray text = "[Options]\nSound=1\nRefresh=60\nLastUser=me\n\n[Users]\nme=0A1B2C3D4E5F\n\n[Links]\n";
    // Starts at 4 because the header already holds four keys: Sound, Refresh, LastUser and me. For
    // 100 keys the loop adds 96 links, 4 to 99.
    for (int i = 4; i < keys; ++i)
        text += "Link number " + QByteArray::number(i) + "=https://www.example.com/items/" +
                QByteArray::number(i * 7919) + "\n";
    return text + "\n";
}

// Sets both file times one hour back, so the stamp is clearly older than that of any write made
// during the run.
void backdate(const QString& path) {
    utimbuf times{};
    times.actime = times.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    ::utime(QFile::encodeName(path).constData(), &times);
}

void reads(const QString& folder, int keys) {
    const QString path = folder + QStringLiteral("/TQRev12.ini");
    WholeFile::write(path, fileOf(keys));
    backdate(path);
    FileSettingsStore store(folder);
    store.value(kApp, QStringLiteral("Options"), QStringLiteral("Sound")); // the one parse
    const QByteArray name = QFile::encodeName(path);
    // Two names differ in case from the file's Refresh and LastUser. The timed loop dereferences
    // each result unchecked, so all three must be found.
    const QStringList asked{QStringLiteral("Sound"), QStringLiteral("refresh"), QStringLiteral("LASTUSER")};
    constexpr int kBatch = 1000;
    Figures a, b;
    // Being volatile, it keeps the compiler from dropping the timed loops as work without a
    // result.
    volatile qint64 sink = 0;
    for (int round = 0; round < 61; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kBatch; ++i)
            sink = sink + store.value(kApp, QStringLiteral("Options"), asked[i % 3])->size();
        // Nanoseconds for the batch become microseconds per read: 250,000 ns over 1,000 reads is
        // 0.25 us.
        a.add(double(t.nsecsElapsed()) / kBatch / 1000.0);

        t.start();
        for (int i = 0; i < kBatch; ++i) {
            struct stat st {};
            ::stat(name.constData(), &st);
            sink = sink + st.st_size;
        }
        b.add(double(t.nsecsElapsed()) / kBatch / 1000.0);
    }
    char what[64];
    std::snprintf(what, sizeof what, "read, %d keys", keys);
    print(what, "us", a, "stat() of the file", b);
    // A second parse would mean that the read times include loading the file, so it is reported
    // beside the figures; the run still goes on.
    if (store.parses() != 1)
        std::printf("  !! the file was parsed %llu times\n", (unsigned long long)store.parses());
}

void writes(const QString& folder, int keys) {
    const QString path = folder + QStringLiteral("/TQRev12.ini");
    const QString plain = folder + QStringLiteral("/plain.ini");
    WholeFile::write(path, fileOf(keys));
    FileSettingsStore store(folder);
    // Loads the file before the timer starts, so the first timed write does not carry that cost.
    store.value(kApp, QStringLiteral("Options"), QStringLiteral("Sound"));
    Figures a, b;
    for (int round = 0; round < 21; ++round) {
        QElapsedTimer t;
        t.start();
        // The file starts with Sound=1 and the rounds write 0, 1, 0 and so on, so every write
        // changes the value.
        store.setValue(kApp, QStringLiteral("Options"), QStringLiteral("Sound"), QString::number(round % 2));
        a.add(double(t.nsecsElapsed()) / 1e6);

        // Reads back what the store just wrote, outside both timed spans, so the baseline writes
        // the same bytes, to a file of its own.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        t.start();
        WholeFile::write(plain, bytes, nullptr, WholeFile::Private);
        b.add(double(t.nsecsElapsed()) / 1e6);
    }
    char what[64];
    std::snprintf(what, sizeof what, "write, %d keys", keys);
    print(what, "ms", a, "WholeFile::write, same bytes", b);
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    for (int keys : {100, 10'000, 100'000})
        reads(dir.path(), keys);
    for (int keys : {100, 10'000, 100'000})
        writes(dir.path(), keys);
    return 0;
}
