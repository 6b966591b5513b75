#include "mainwindow/ListExport.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "items/PageChannel.h"
#include "items/Sounds.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"

#include <QSaveFile>

#include <array>

namespace {

constexpr int kColumns = 10;

const std::array<QString, kColumns> kHeaders = {QStringLiteral("Item #"),       QStringLiteral("Item Name"),
                                                QStringLiteral("Auction Ends"), QStringLiteral("Bids"),
                                                QStringLiteral("Users Bid"),    QStringLiteral("High Bid"),
                                                QStringLiteral("Seller"),       QStringLiteral("High Bidder"),
                                                QStringLiteral("Category"),     QStringLiteral("User ID")};

// The header's third and fourth columns are 28 and 6 wide, the rows' 29 and 5: "Bids" stands
// one place left of the counts below it, as the file always had it.
constexpr std::array<int, kColumns - 1> kHeaderWidths = {13, 50, 28, 6, 12, 14, 25, 25, 25};
constexpr std::array<int, kColumns - 1> kRowWidths = {13, 50, 29, 5, 12, 14, 25, 25, 25};

std::array<const QString*, kColumns> fieldsOf(const AuctionItem& it) {
    return {&it.ItemNum, &it.Title,  &it.EndTime,    &it.NumBids,  &it.MaxBid,
            &it.HighBid, &it.Seller, &it.HighBidder, &it.Category, &it.BidUser};
}

// UTF-8 in one pass straight into the file's bytes (a lone surrogate becomes U+FFFD).
void appendText(QByteArray& out, const QString& value) {
    const qsizetype at = out.size();
    const qsizetype n = value.size();
    out.resize(at + n * 3);
    char* p = out.data() + at;
    const char16_t* s = reinterpret_cast<const char16_t*>(value.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i];
        if (u < 0x80) {
            *p++ = char(u);
            continue;
        }
        if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    }
    out.resize(p - out.data());
}

void appendOneLine(QByteArray& out, const QString& value) {
    const qsizetype at = out.size();
    appendText(out, value);
    for (qsizetype i = at; i < out.size(); ++i) {
        char& c = out[i];
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
}

// Pads by characters, as the columns count them.
void appendPadded(QByteArray& out, const QString& value, int width) {
    appendText(out, value);
    if (value.size() < width) out.append(width - value.size(), ' ');
}

} // namespace

namespace ListExport {

// Not synced: an export is a copy the user can make again, and the old file stays until the
// new one is complete.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ListExport

namespace {

void exportList(Context& ctx, QByteArray (*format)(const AuctionItemList&, int)) {
    if (PageChannel::refusedAsBusy(ctx)) return;
    ItemsState& items = ctx.items;
    if (items.ItemCount == 0 || items.GridCount == 0) return;

    ctx.MsgLab().setText(QStringLiteral("Exporting Auction Item List ") + ctx.main.ItemNumBox.text());
    // The dialog asks before overwriting an existing file.
    const std::optional<QString> path = ctx.dialogs().saveFile(QStringLiteral("Export Auction Item"),
                                                               QStringLiteral("Text File (*.txt)|*.txt"),
                                                               kProgramTitle + QStringLiteral(" Item List"));
    if (!path || path->isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("List Export Failed....Cancel was selected."));
        return;
    }
    General::Pause(ctx, 1);

    // The list is read after the pause, in one pass.
    const QByteArray bytes = format(items.AucItems, items.ItemCount);
    QString error;
    if (!ListExport::writeWhole(*path, bytes, &error)) {
        ctx.MsgLab().setText(QStringLiteral("List Export Failed....") + error);
        return;
    }
    ctx.MsgLab().setText(QStringLiteral("List Export Complete...."));
}

} // namespace

namespace ListExport {

QByteArray tabDelimited(const AuctionItemList& items, int count) {
    QByteArray out;
    out.reserve(qsizetype(count + 1) * 160);
    for (int c = 0; c < kColumns; ++c) {
        if (c) out += '\t';
        appendText(out, kHeaders[c]);
    }
    out += "\r\n";
    for (int i = 1; i <= count && i < items.size(); ++i) {
        const auto fields = fieldsOf(items[i]);
        for (int c = 0; c < kColumns; ++c) {
            if (c) out += '\t';
            appendOneLine(out, *fields[c]);
        }
        out += "\r\n";
    }
    return out;
}

QByteArray fixedWidth(const AuctionItemList& items, int count) {
    QByteArray out;
    out.reserve(qsizetype(count + 2) * 240);
    for (int c = 0; c < kColumns - 1; ++c)
        appendPadded(out, kHeaders[c], kHeaderWidths[c]);
    appendText(out, kHeaders[kColumns - 1]);
    out += "\r\n\r\n";
    for (int i = 1; i <= count && i < items.size(); ++i) {
        const auto fields = fieldsOf(items[i]);
        for (int c = 0; c < kColumns - 1; ++c)
            appendPadded(out, *fields[c], kRowWidths[c]);
        appendText(out, *fields[kColumns - 1]);
        out += "\r\n";
    }
    return out;
}

} // namespace ListExport

void MnuSubExportTabTextfile_Click(Context& ctx) {
    exportList(ctx, &ListExport::tabDelimited);
}

void MnuSubExportTextfile_Click(Context& ctx) {
    exportList(ctx, &ListExport::fixedWidth);
}
