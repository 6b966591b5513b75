#include "items/ItemListFormat.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <cmath>

namespace {

using ItemListFormat::kMaxTextBytes;

void putLe(char* d, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void appendInt(QByteArray& out, quint32 v, int bytes) {
    const qsizetype pos = out.size();
    out.resize(pos + bytes);
    putLe(out.data() + pos, v, bytes);
}

// Characters that are the same byte in Windows-1252 and in UTF-16 take the fast path; the
// rest of the text goes through the code page.
void appendText(QByteArray& out, const QString& text) {
    const qsizetype pos = out.size();
    const qsizetype bound = std::min<qsizetype>(text.size(), kMaxTextBytes);
    out.resize(pos + 2 + bound);
    char* d = out.data() + pos + 2;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    qsizetype n = 0;
    for (; i < text.size() && n < kMaxTextBytes; ++i) {
        const char16_t c = s[i];
        if (c >= 0x100 || (c >= 0x80 && c < 0xA0)) break;
        d[n++] = static_cast<char>(c);
    }
    if (i < text.size() && n < kMaxTextBytes) {
        const QByteArray rest = Cp1252::encode(text.mid(i));
        const qsizetype take = std::min<qsizetype>(rest.size(), kMaxTextBytes - n);
        std::copy_n(rest.constData(), take, d + n);
        n += take;
    }
    out.resize(pos + 2 + n);
    putLe(out.data() + pos, static_cast<quint32>(n), 2);
}

qsizetype recordBound(const AuctionItem& it) {
    return 48 + it.ItemNum.size() + it.Title.size() + it.EndTime.size() + it.HighBid.size() +
           it.NumBids.size() + it.Spare1.size() + it.MinBid.size() + it.HighBidder.size() + it.Seller.size() +
           it.Comment.size() + it.Category.size() + it.BidUser.size() + it.ChangeFlags.size() +
           it.MaxBid.size() + it.Qty.size() + it.BidStatus.size() + it.BidKey.size() + it.AlarmValue.size() +
           it.PassKey.size() + it.Spare2.size();
}

// Reads members one after another. Once the bytes run out, or a member is cut short, every
// further member reads as empty or zero.
class Reader {
public:
    enum Status { Ok, End, Cut };

    explicit Reader(const QByteArray& bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.constData())), end_(p_ + bytes.size()) {}

    bool atEnd() const { return p_ == end_; }

    Status text(QString& out) {
        const qsizetype left = end_ - p_;
        if (left == 0) return End;
        if (left < 2) return cut();
        const qsizetype n = p_[0] | (p_[1] << 8);
        if (left - 2 < n) return cut();
        p_ += 2;
        out = decode(p_, n);
        p_ += n;
        return Ok;
    }

    template <typename T> Status integer(T& out) {
        constexpr qsizetype size = sizeof(T);
        const qsizetype left = end_ - p_;
        if (left == 0) return End;
        if (left < size) return cut();
        quint32 v = 0;
        for (qsizetype i = 0; i < size; ++i)
            v |= quint32(p_[i]) << (8 * i);
        out = static_cast<T>(v);
        p_ += size;
        return Ok;
    }

    // The status is that of ItemNum, the member that matters for a header.
    Status record(AuctionItem& it) {
        const Status first = text(it.ItemNum);
        text(it.Title);
        text(it.EndTime);
        text(it.HighBid);
        text(it.NumBids);
        text(it.Spare1);
        text(it.MinBid);
        text(it.HighBidder);
        text(it.Seller);
        text(it.Comment);
        text(it.Category);
        text(it.BidUser);
        text(it.ChangeFlags);
        text(it.MaxBid);
        integer(it.BidLead);
        text(it.Qty);
        integer(it.AutoDial);
        text(it.BidStatus);
        integer(it.IntelliBid);
        text(it.BidKey);
        text(it.AlarmValue);
        text(it.PassKey);
        text(it.Spare2);
        return first;
    }

private:
    Status cut() {
        p_ = end_;
        return Cut;
    }

    static QString decode(const uchar* p, qsizetype n) {
        if (n == 0) return {};
        // Outside 0x80..0x9F the code page is Latin-1, which Qt converts fastest.
        if (std::none_of(p, p + n, [](uchar b) { return b >= 0x80 && b < 0xA0; }))
            return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
        return Cp1252::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(p), n));
    }

    const uchar* p_;
    const uchar* end_;
};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace ItemListFormat {

void appendRecord(QByteArray& out, const AuctionItem& it) {
    appendText(out, it.ItemNum);
    appendText(out, it.Title);
    appendText(out, it.EndTime);
    appendText(out, it.HighBid);
    appendText(out, it.NumBids);
    appendText(out, it.Spare1);
    appendText(out, it.MinBid);
    appendText(out, it.HighBidder);
    appendText(out, it.Seller);
    appendText(out, it.Comment);
    appendText(out, it.Category);
    appendText(out, it.BidUser);
    appendText(out, it.ChangeFlags);
    appendText(out, it.MaxBid);
    appendInt(out, static_cast<quint32>(it.BidLead), 4);
    appendText(out, it.Qty);
    appendInt(out, static_cast<quint16>(it.AutoDial), 2);
    appendText(out, it.BidStatus);
    appendInt(out, static_cast<quint16>(it.IntelliBid), 2);
    appendText(out, it.BidKey);
    appendText(out, it.AlarmValue);
    appendText(out, it.PassKey);
    appendText(out, it.Spare2);
}

QByteArray encode(const AuctionItemList& items) {
    qsizetype bound = 0;
    for (const AuctionItem& it : items)
        bound += recordBound(it);
    QByteArray out;
    out.reserve(bound);
    for (const AuctionItem& it : items)
        appendRecord(out, it);
    return out;
}

std::optional<int> headerCount(const QString& text) {
    if (text.isEmpty()) return 0;
    // The leading number: blanks, a sign, digits with a decimal point, an exponent.
    QByteArray number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) number += char(text[i++].unicode());
    int digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits)
        number += char(text[i].unicode());
    if (i < n && text[i] == u'.') {
        number += '.';
        for (++i; i < n && isDigit(text[i]); ++i, ++digits)
            number += char(text[i].unicode());
    }
    if (digits == 0) return std::nullopt;
    if (i + 1 < n && QStringLiteral("eEdD").contains(text[i])) {
        qsizetype j = i + 1;
        QByteArray exponent = "e";
        if (text[j] == u'+' || text[j] == u'-') exponent += char(text[j++].unicode());
        if (j < n && isDigit(text[j])) {
            for (; j < n && isDigit(text[j]); ++j)
                exponent += char(text[j].unicode());
            number += exponent;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    // Rounded half to even, as the default floating-point rounding does.
    const double count = std::nearbyint(value);
    if (count < 0 || count > kMaxItems) return std::nullopt;
    return static_cast<int>(count);
}

std::optional<AuctionItemList> decode(const QByteArray& bytes) {
    Reader reader(bytes);
    AuctionItem header;
    if (reader.record(header) == Reader::Cut) return std::nullopt;
    const std::optional<int> count = headerCount(header.ItemNum);
    if (!count) return std::nullopt;
    AuctionItemList items(*count + 1);
    items[0] = std::move(header);
    for (int i = 1; i <= *count && !reader.atEnd(); ++i)
        reader.record(items[i]);
    return items;
}

} // namespace ItemListFormat
