// Both item list exports of 32,767 items (format and whole-file write), each beside one plain
// write of the same bytes, measured in the same run, interleaved (A B A B).
#include "mainwindow/ListExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

AuctionItemList realisticItems() {
    const char* words[] = {"Vintage", "Brass", "Lamp",    "Original", "Box",   "Rare",    "Café", "Signed",
                           "Lot",     "Mint",  "Antique", "Oak",      "Table", "€ price", "Set",  "Blue"};
    AuctionItemList items(1);
    items.reserve(32768);
    for (int i = 1; i <= 32767; ++i) {
        AuctionItem it;
        it.ItemNum = QString::number(1'000'000'000LL + i * 7919LL);
        QString title;
        for (int w = 0; title.size() < 46; ++w)
            title += QString::fromUtf8(words[(i * 7 + w * 3) % 16]) + ' ';
        it.Title = title.trimmed();
        it.EndTime = QStringLiteral("Dec-%1-26 %2:%3:05 PST")
                         .arg(i % 28 + 1, 2, 10, QChar('0'))
                         .arg(i % 24)
                         .arg(i % 60, 2, 10, QChar('0'));
        it.HighBid = QStringLiteral("US $%1.%2").arg(i % 500).arg(i % 100, 2, 10, QChar('0'));
        it.NumBids = QString::number(i % 37);
        it.HighBidder = i % 5 ? QStringLiteral("bidder%1 (%2)").arg(i % 900).arg(i % 250) : "--";
        it.Seller = QStringLiteral("seller_%1").arg(i % 1200);
        it.Category = i % 4 ? "Default" : "Lamps & Lighting";
        it.BidUser = "my_user_id";
        if (i % 2) it.MaxBid = QStringLiteral("%1.00").arg(i % 700 + 5);
        items.append(std::move(it));
    }
    return items;
}

void plainWrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

struct Figures {
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    double at(double q) {
        std::sort(ms.begin(), ms.end());
        return ms[size_t(q * double(ms.size() - 1))];
    }
};

void run(const char* name, QByteArray (*format)(const AuctionItemList&, int), const AuctionItemList& items,
         const QString& dir) {
    const QString exportPath = dir + QStringLiteral("/export.txt");
    const QString plainPath = dir + QStringLiteral("/plain.txt");
    const QByteArray bytes = format(items, 32767);
    Figures a, b, f;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        const QByteArray out = format(items, 32767);
        f.add(t.nsecsElapsed());
        QString error;
        ListExport::writeWhole(exportPath, out, &error);
        a.add(t.nsecsElapsed());

        t.start();
        plainWrite(plainPath, bytes);
        b.add(t.nsecsElapsed());
    }
    const double am = a.at(0.5), bm = b.at(0.5);
    std::printf("%-14s export     min %8.2f  median %8.2f  max %8.2f ms  (%.1f MB)\n", name, a.at(0), am,
                a.at(1), double(bytes.size()) / 1e6);
    std::printf("%-14s of it format min %8.2f  median %8.2f  max %8.2f ms\n", name, f.at(0), f.at(0.5),
                f.at(1));
    std::printf("%-14s plain write min %8.2f  median %8.2f  max %8.2f ms\n", name, b.at(0), bm, b.at(1));
    std::printf("%-14s export / plain write (medians): %.2f  (target: within 3)\n\n", name, am / bm);
}

} // namespace

int main() {
    QTemporaryDir dir;
    const AuctionItemList items = realisticItems();
    run("tab-delimited", &ListExport::tabDelimited, items, dir.path());
    run("fixed-width", &ListExport::fixedWidth, items, dir.path());
    return 0;
}
