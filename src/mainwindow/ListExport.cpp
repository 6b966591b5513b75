#include "mainwindow/ListExport.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "items/PageChannel.h"
#include "items/Sounds.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/WholeFile.h"

#include <array>

namespace {

constexpr int kColumns = 10;

const std::array<QString, kColumns> kHeaders = {
    QStringLiteral("Item #"),    QStringLiteral("Item Name"), QStringLiteral("Auction Ends"),
    QStringLiteral("Bids"),      QStringLiteral("Users Bid"), QStringLiteral("High Bid"),
    QStringLiteral("Seller"),    QStringLiteral("High Bidder"), QStringLiteral("Category"),
    QStringLiteral("User ID")};

// The header's third and fourth columns are 28 and 6 wide, the rows' 29 and 5: "Bids" stands
// one place left of the counts below it, as the file always had it.
constexpr std::array<int, kColumns - 1> kHeaderWidths = {13, 50, 28, 6, 12, 14, 25, 25, 25};
constexpr std::array<int, kColumns - 1> kRowWidths = {13, 50, 29, 5, 12, 14, 25, 25, 25};

const QString kLineEnd = QStringLiteral("\r\n");

std::array<const QString*, kColumns> fieldsOf(const AuctionItem& it) {
    return {&it.ItemNum, &it.Title,      &it.EndTime,  &it.NumBids,  &it.MaxBid,
            &it.HighBid, &it.Seller,     &it.HighBidder, &it.Category, &it.BidUser};
}

QString oneLine(const QString& value) {
    QString v = value;
    for (QChar& c : v)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return v;
}

void appendPadded(QString& line, const QString& value, int width) {
    line += value;
    if (value.size() < width) line += QString(width - value.size(), u' ');
}

void exportList(Context& ctx, QByteArray (*format)(const AuctionItemList&, int)) {
    if (PageChannel::refusedAsBusy(ctx)) return;
    ItemsState& items = ctx.items;
    if (items.ItemCount == 0 || items.GridCount == 0) return;

    ctx.MsgLab().setText(QStringLiteral("Exporting Auction Item List ") + ctx.main.ItemNumBox.text());
    // The dialog asks before overwriting an existing file.
    const std::optional<QString> path = ctx.dialogs().saveFile(
        QStringLiteral("Export Auction Item"), QStringLiteral("Text File (*.txt)|*.txt"),
        kProgramTitle + QStringLiteral(" Item List"));
    if (!path || path->isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("List Export Failed....Cancel was selected."));
        return;
    }
    General::Pause(ctx, 1);

    // The list is read after the pause, in one pass.
    const QByteArray bytes = format(items.AucItems, items.ItemCount);
    QString error;
    if (!WholeFile::write(*path, bytes, &error)) {
        ctx.MsgLab().setText(QStringLiteral("List Export Failed....") + error);
        return;
    }
    ctx.MsgLab().setText(QStringLiteral("List Export Complete...."));
}

} // namespace

namespace ListExport {

QByteArray tabDelimited(const AuctionItemList& items, int count) {
    QString out;
    out.reserve((count + 1) * 160);
    for (int c = 0; c < kColumns; ++c) {
        if (c) out += u'\t';
        out += kHeaders[c];
    }
    out += kLineEnd;
    for (int i = 1; i <= count && i < items.size(); ++i) {
        const auto fields = fieldsOf(items[i]);
        for (int c = 0; c < kColumns; ++c) {
            if (c) out += u'\t';
            out += oneLine(*fields[c]);
        }
        out += kLineEnd;
    }
    return out.toUtf8();
}

QByteArray fixedWidth(const AuctionItemList& items, int count) {
    QString out;
    out.reserve((count + 2) * 240);
    for (int c = 0; c < kColumns - 1; ++c)
        appendPadded(out, kHeaders[c], kHeaderWidths[c]);
    out += kHeaders[kColumns - 1];
    out += kLineEnd;
    out += kLineEnd;
    for (int i = 1; i <= count && i < items.size(); ++i) {
        const auto fields = fieldsOf(items[i]);
        for (int c = 0; c < kColumns - 1; ++c)
            appendPadded(out, *fields[c], kRowWidths[c]);
        out += *fields[kColumns - 1];
        out += kLineEnd;
    }
    return out.toUtf8();
}

} // namespace ListExport

void MnuSubExportTabTextfile_Click(Context& ctx) { exportList(ctx, &ListExport::tabDelimited); }

void MnuSubExportTextfile_Click(Context& ctx) { exportList(ctx, &ListExport::fixedWidth); }
