#include "mainwindow/ListExport.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "Sounds.h"
#include "Waits.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/WholeFile.h"
#include "site/PageChannel.h"

#include <QStringEncoder>

#include <algorithm>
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

// Bytes of a usual item's line, to size the file's bytes beforehand: they grow when it is longer.
constexpr qsizetype kTypicalTabLine = 160;
constexpr qsizetype kTypicalFixedLine = 230;

std::array<const QString*, kColumns> fieldsOf(const AuctionItem& it) {
    return {&it.ItemNum, &it.Title,  &it.EndTime,    &it.NumBids,  &it.MaxBid,
            &it.HighBid, &it.Seller, &it.HighBidder, &it.Category, &it.BidUser};
}

// The export's text, put together line by line in a small buffer that stays in the cache and is
// encoded to UTF-8 whenever it fills: the items are read once, and the whole text is never held
// in UTF-16 beside its bytes.
class ExportText {
public:
    // expectedBytes: a guess of the file's size, so the bytes are seldom moved as they grow.
    explicit ExportText(qsizetype expectedBytes) : chunk_(kChunkChars, Qt::Uninitialized) {
        bytes_.reserve(expectedBytes);
        p_ = chunk_.data();
        end_ = p_ + chunk_.size();
    }

    // Makes room for a line of chars characters, written by the puts that follow. A line is
    // never split between two encodings: it ends in CR LF, so no surrogate pair is either.
    void beginLine(qsizetype chars) {
        if (end_ - p_ >= chars) return;
        flush();
        if (chunk_.size() < chars) {
            chunk_.resize(chars);
            p_ = chunk_.data();
            end_ = p_ + chunk_.size();
        }
    }

    void put(QStringView value) {
        p_ = std::copy(value.begin(), value.end(), p_);
        endField(value);
    }
    void put(QLatin1String ascii) { p_ = std::copy(ascii.begin(), ascii.end(), p_); }
    // A field of the tab-delimited file keeps to its line and its column.
    void putOneLine(QStringView value) {
        for (const QChar c : value)
            *p_++ = (c == u'\t' || c == u'\r' || c == u'\n') ? QChar(u' ') : c;
        endField(value);
    }
    // Pads by characters, as the columns count them.
    void putPadded(QStringView value, int width) {
        put(value);
        if (value.size() < width) p_ = std::fill_n(p_, width - value.size(), QChar(u' '));
    }

    QByteArray utf8() {
        flush();
        return std::move(bytes_);
    }

private:
    static constexpr qsizetype kChunkChars = 16 * 1024;

    // A lone surrogate at a field's end is written as U+FFFD, whatever the next field begins with.
    void endField(QStringView value) {
        if (!value.isEmpty() && value.back().isHighSurrogate()) p_[-1] = QChar(QChar::ReplacementCharacter);
    }

    void flush() {
        const QStringView text(chunk_.constData(), p_ - chunk_.constData());
        const qsizetype at = bytes_.size();
        const qsizetype room = utf8_.requiredSpace(text.size());
        if (bytes_.capacity() - at < room) bytes_.reserve(std::max(at + room, 2 * bytes_.capacity()));
        bytes_.resize(at + room);
        char* const end = utf8_.appendToBuffer(bytes_.data() + at, text);
        bytes_.resize(end - bytes_.constData());
        p_ = chunk_.data();
    }

    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QString chunk_;
    QChar* p_;
    QChar* end_;
    QByteArray bytes_;
};

} // namespace

namespace ListExport {

// Synced as the list is: the user may delete the list once it is exported. The old file stays
// until the new one is complete.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QString why;
    if (WholeFile::write(path, bytes, &why)) return true;
    *error = WholeFile::failureReason(path, why);
    return false;
}

} // namespace ListExport

namespace {

void exportList(Context& ctx, QByteArray (*format)(const AuctionItemList&, int)) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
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
    const int last = std::min<int>(count, int(items.size()) - 1);
    qsizetype header = 0;
    for (const QString& h : kHeaders)
        header += h.size() + 1;
    ExportText out(header + qsizetype(std::max(last, 0)) * kTypicalTabLine);
    out.beginLine(header + 1);
    for (int c = 0; c < kColumns; ++c) {
        if (c) out.put(QLatin1String("\t"));
        out.put(kHeaders[c]);
    }
    out.put(QLatin1String("\r\n"));
    for (int i = 1; i <= last; ++i) {
        const auto fields = fieldsOf(items[i]);
        qsizetype chars = kColumns + 1;
        for (const QString* f : fields)
            chars += f->size();
        out.beginLine(chars);
        for (int c = 0; c < kColumns; ++c) {
            if (c) out.put(QLatin1String("\t"));
            out.putOneLine(*fields[c]);
        }
        out.put(QLatin1String("\r\n"));
    }
    return out.utf8();
}

QByteArray fixedWidth(const AuctionItemList& items, int count) {
    const int last = std::min<int>(count, int(items.size()) - 1);
    qsizetype header = 4;
    for (int c = 0; c < kColumns; ++c)
        header += std::max<qsizetype>(kHeaders[c].size(), c < kColumns - 1 ? kHeaderWidths[c] : 0);
    ExportText out(header + qsizetype(std::max(last, 0)) * kTypicalFixedLine);
    out.beginLine(header);
    for (int c = 0; c < kColumns - 1; ++c)
        out.putPadded(kHeaders[c], kHeaderWidths[c]);
    out.put(kHeaders[kColumns - 1]);
    out.put(QLatin1String("\r\n\r\n"));
    for (int i = 1; i <= last; ++i) {
        const auto fields = fieldsOf(items[i]);
        qsizetype chars = 2;
        for (int c = 0; c < kColumns; ++c)
            chars += std::max<qsizetype>(fields[c]->size(), c < kColumns - 1 ? kRowWidths[c] : 0);
        out.beginLine(chars);
        for (int c = 0; c < kColumns - 1; ++c)
            out.putPadded(*fields[c], kRowWidths[c]);
        out.put(*fields[kColumns - 1]);
        out.put(QLatin1String("\r\n"));
    }
    return out.utf8();
}

} // namespace ListExport

void MnuSubExportTabTextfile_Click(Context& ctx) {
    exportList(ctx, &ListExport::tabDelimited);
}

void MnuSubExportTextfile_Click(Context& ctx) {
    exportList(ctx, &ListExport::fixedWidth);
}
