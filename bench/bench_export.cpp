// Both item list exports of 32,767 items (format and whole-file write, synced), each beside one
// plain write of the same bytes and one synced, measured in the same run, interleaved (A B C A B C).
#include "BenchTiming.h"
#include "mainwindow/ListExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Every field is computed from the item's index, so each run formats the same text and its times
// can be compared with another run's.
AuctionItemList realisticItems() {
    const char* words[] = {"Vintage", "Brass", "Lamp",    "Original", "Box",   "Rare",    "Café", "Signed",
                           "Lot",     "Mint",  "Antique", "Oak",      "Table", "€ price", "Set",  "Blue"};
    // Slot 0 is an empty placeholder; the items themselves run from 1 to 32767, which makes the
    // 32768 reserved below.
    AuctionItemList items(1);
    items.reserve(32768);
    for (int i = 1; i <= 32767; ++i) {
        AuctionItem it;
        it.ItemNum = QString::number(1'000'000'000LL + i * 7919LL);
        QString title;
        // Words are added until the title has at least 46 characters. Item 1 starts at word 7 and
        // steps by 3: "Signed Antique € price ...". As 3 and 16 share no factor, no word returns
        // before all 16 were used.
        for (int w = 0; title.size() < 46; ++w)
            title += QString::fromUtf8(words[(i * 7 + w * 3) % 16]) + ' ';
        it.Title = title.trimmed();
        // Days stay within 1 to 28 and hours within 0 to 23, so each date is a valid one.
        it.EndTime = QStringLiteral("Dec-%1-26 %2:%3:05 PST")
                         .arg(i % 28 + 1, 2, 10, QChar('0'))
                         .arg(i % 24)
                         .arg(i % 60, 2, 10, QChar('0'));
        // Item 1234 gets 1234 % 500 = 234 and 1234 % 100 = 34, so "US $234.34".
        it.HighBid = QStringLiteral("US $%1.%2").arg(i % 500).arg(i % 100, 2, 10, QChar('0'));
        it.NumBids = QString::number(i % 37);
        it.HighBidder = i % 5 ? QStringLiteral("bidder%1 (%2)").arg(i % 900).arg(i % 250) : "--";
        it.Seller = QStringLiteral("seller_%1").arg(i % 1200);
        it.Category = i % 4 ? "Default" : "Lamps & Lighting";
        it.BidUser = "my_user_id";
        // Even-numbered items keep an empty maximum bid, so both filled and empty fields are
        // formatted.
        if (i % 2) it.MaxBid = QStringLiteral("%1.00").arg(i % 700 + 5);
        items.append(std::move(it));
    }
    return items;
}

void plainWrite(const QString& path, const QByteArray& bytes, bool synced = false) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    // flush() hands QFile's own buffer to the system first; fsync alone would miss bytes still
    // held there.
    if (synced && f.flush()) ::fsync(f.handle());
}

void run(const char* name, QByteArray (*format)(const AuctionItemList&, int), const AuctionItemList& items,
         const QString& dir) {
    const QString exportPath = dir + QStringLiteral("/export.txt");
    const QString plainPath = dir + QStringLiteral("/plain.txt");
    // Formatted once outside the timing, so the plain writes below measure writing alone.
    const QByteArray bytes = format(items, 32767);
    std::vector<double> ta, tb, tf, ts;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        const QByteArray out = format(items, 32767);
        // The timer runs on after this reading, so the export time includes the format time: 30 ms
        // of format and 20 ms of writing are stored as 30 and 50.
        tf.push_back(double(t.nsecsElapsed()) / 1e6);
        QString error;
        ListExport::writeWhole(exportPath, out, &error);
        ta.push_back(double(t.nsecsElapsed()) / 1e6);

        tb.push_back(timeMs([&] { plainWrite(plainPath, bytes); }));
        ts.push_back(timeMs([&] { plainWrite(plainPath, bytes, true); }));
    }
    const Spread a = Spread::of(ta), b = Spread::of(tb), f = Spread::of(tf), s = Spread::of(ts);
    std::printf("%-14s export     %s ms  (%.1f MB)\n", name, spreadText(a, 8, 2).c_str(),
                double(bytes.size()) / 1e6);
    std::printf("%-14s of it format %s ms\n", name, spreadText(f, 8, 2).c_str());
    std::printf("%-14s plain write %s ms\n", name, spreadText(b, 8, 2).c_str());
    // The export is synced: what the disk itself takes for the same bytes, beside it.
    std::printf("%-14s plain write, synced %s ms\n", name, spreadText(s, 8, 2).c_str());
    // Medians of 60 ms for the export and 25 ms for the plain write print 2.40. The target is only
    // printed; missing it does not change the exit code.
    std::printf("%-14s export / plain write (medians): %.2f  (target: within 3);  / synced: %.2f\n\n", name,
                a.median / b.median, a.median / s.median);
}

} // namespace

int main() {
    QTemporaryDir dir;
    const AuctionItemList items = realisticItems();
    run("tab-delimited", &ListExport::tabDelimited, items, dir.path());
    run("fixed-width", &ListExport::fixedWidth, items, dir.path());
    return 0;
}
