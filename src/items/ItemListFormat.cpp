#include "items/ItemListFormat.h"

#include "platform/Cp1252.h"
#include "platform/FreshMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

using ItemListFormat::kMaxTextBytes;

void putLe(char* d, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes into room the caller has made: at most 2 + size bytes for a text.
class Writer {
public:
    explicit Writer(char* d) : d_(d) {}
    char* pos() const { return d_; }

    void integer(quint32 v, int bytes) {
        putLe(d_, v, bytes);
        d_ += bytes;
    }

    // A text longer than the count can say is cut; every character is one byte.
    void text(const QString& text) {
        const qsizetype m = std::min<qsizetype>(text.size(), kMaxTextBytes);
        const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
        char* out = d_ + 2;
        // Where Windows-1252 and UTF-16 agree, a plain narrowing copy does.
        bool plain = true;
        for (qsizetype i = 0; i < m; ++i)
            plain &= s[i] < 0x80 || (s[i] >= 0xA0 && s[i] < 0x100);
        qsizetype n = m;
        if (plain) {
            for (qsizetype i = 0; i < m; ++i)
                out[i] = static_cast<char>(s[i]);
        } else {
            const QByteArray bytes = Cp1252::encode(text);
            n = std::min<qsizetype>(bytes.size(), kMaxTextBytes);
            std::copy_n(bytes.constData(), n, out);
        }
        putLe(d_, static_cast<quint32>(n), 2);
        d_ = out + n;
    }

    void record(const AuctionItem& it) {
        text(it.ItemNum);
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
        integer(static_cast<quint32>(it.BidLead), 4);
        text(it.Qty);
        integer(static_cast<quint16>(it.AutoDial), 2);
        text(it.BidStatus);
        integer(static_cast<quint16>(it.IntelliBid), 2);
        text(it.BidKey);
        text(it.AlarmValue);
        text(it.PassKey);
        text(it.Spare2);
    }

private:
    char* d_;
};

// An upper bound of a record's bytes: 48 plus one byte for every UTF-16 unit of its texts.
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
    qsizetype left() const { return end_ - p_; }

    // Repeated values (category, user, status, small counts) share one string with a recent
    // record: fewer allocations to make now and to free when the list is replaced. A member that
    // seldom repeats (number, title, end) stops being looked for after a trial, which would cost
    // more than it saves. Every member is set, so a record read over an earlier one keeps
    // nothing of it.
    Status text(QString& out, int slot) {
        const qsizetype left = end_ - p_;
        if (left == 0) return end(out);
        if (left < 2) return cut(out);
        const qsizetype n = p_[0] | (p_[1] << 8);
        if (left - 2 < n) return cut(out);
        p_ += 2;
        if (n == 0) {
            out = QString();
        } else if (n <= 2) {
            // Counts, flags, a quantity: one string for each such text in the whole list.
            Short& known = short_[(p_[0] * 31u + (n == 2 ? p_[1] : 0u) * 7u + unsigned(n)) % short_.size()];
            if (known.n != n || known.b[0] != p_[0] || (n == 2 && known.b[1] != p_[1])) {
                decodeInto(out, p_, n);
                known = {{p_[0], n == 2 ? p_[1] : uchar(0)}, n, out};
            } else {
                out = known.text;
            }
        } else {
            Recent& recent = recent_[slot];
            if (recent.looks < kTrial || recent.hits * kHitsIn >= recent.looks) {
                ++recent.looks;
                const quint64 head = headOf(p_, n);
                const Seen* hit = nullptr;
                for (const Seen& seen : recent.seen)
                    if (seen.n == n && seen.head == head && std::memcmp(seen.p, p_, n) == 0) {
                        hit = &seen;
                        break;
                    }
                if (hit) {
                    ++recent.hits;
                    out = hit->text;
                } else {
                    decodeInto(out, p_, n);
                    recent.seen[recent.next] = {p_, n, head, out};
                    recent.next = (recent.next + 1) % recent.seen.size();
                }
            } else {
                decodeInto(out, p_, n);
            }
        }
        p_ += n;
        return Ok;
    }

    template <typename T> Status integer(T& out) {
        constexpr qsizetype size = sizeof(T);
        const qsizetype left = end_ - p_;
        if (left == 0) return end(out);
        if (left < size) return cut(out);
        quint32 v = 0;
        for (qsizetype i = 0; i < size; ++i)
            v |= quint32(p_[i]) << (8 * i);
        out = static_cast<T>(v);
        p_ += size;
        return Ok;
    }

    // Whole: every member read. Absent: the bytes ended before it. Partial: its ItemNum is whole
    // but a later member is not. Broken: its ItemNum is cut short.
    enum Record { Whole, Absent, Partial, Broken };

    Record record(AuctionItem& it) {
        missed_ = false;
        it.End = EndInstant{};
        const Status first = text(it.ItemNum, 0);
        text(it.Title, 1);
        text(it.EndTime, 2);
        text(it.HighBid, 3);
        text(it.NumBids, 4);
        text(it.Spare1, 5);
        text(it.MinBid, 6);
        text(it.HighBidder, 7);
        text(it.Seller, 8);
        text(it.Comment, 9);
        text(it.Category, 10);
        text(it.BidUser, 11);
        text(it.ChangeFlags, 12);
        text(it.MaxBid, 13);
        integer(it.BidLead);
        text(it.Qty, 14);
        integer(it.AutoDial);
        text(it.BidStatus, 15);
        integer(it.IntelliBid);
        text(it.BidKey, 16);
        text(it.AlarmValue, 17);
        text(it.PassKey, 18);
        text(it.Spare2, 19);
        if (first == End) return Absent;
        if (first == Cut) return Broken;
        return missed_ ? Partial : Whole;
    }

private:
    template <typename T> Status end(T& out) {
        out = T{};
        missed_ = true;
        return End;
    }
    template <typename T> Status cut(T& out) {
        p_ = end_;
        end(out);
        return Cut;
    }

    // A buffer of the text's own that is about the right size is written over, so a list read
    // over the one it replaces makes and frees no strings where their sizes stay.
    static void decodeInto(QString& out, const uchar* p, qsizetype n) {
        if (out.isDetached() && out.capacity() >= n && out.capacity() <= 2 * n + 16)
            out.resize(n);
        else
            out = QString(n, Qt::Uninitialized);
        Cp1252::decodeInto(reinterpret_cast<const char*>(p), n, out.data());
    }

    // The first bytes of a text, compared before the whole.
    static quint64 headOf(const uchar* p, qsizetype n) {
        quint64 head = 0;
        std::memcpy(&head, p, size_t(std::min<qsizetype>(n, sizeof head)));
        return head;
    }

    struct Seen {
        const uchar* p = nullptr;
        qsizetype n = 0;
        quint64 head = 0;
        QString text;
    };
    // Looked for in the first kTrial texts of a member, then only while one in kHitsIn is found.
    static constexpr int kTrial = 64;
    static constexpr int kHitsIn = 8;
    struct Recent {
        std::array<Seen, 4> seen;
        size_t next = 0;
        int looks = 0, hits = 0;
    };

    struct Short {
        std::array<uchar, 2> b{};
        qsizetype n = 0;
        QString text;
    };

    const uchar* p_;
    const uchar* end_;
    bool missed_ = false; // a member of the current record was not there whole
    std::array<Recent, 20> recent_;
    std::array<Short, 509> short_;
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
    const qsizetype pos = out.size();
    out.resize(pos + recordBound(it));
    Writer w(out.data() + pos);
    w.record(it);
    out.truncate(w.pos() - out.constData());
}

QByteArray encode(const AuctionItemList& items) {
    qsizetype bound = 0;
    for (const AuctionItem& it : items)
        bound += recordBound(it);
    QByteArray out(bound, Qt::Uninitialized);
    Writer w(out.data());
    for (const AuctionItem& it : items)
        w.record(it);
    out.truncate(w.pos() - out.constData());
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

bool decode(const QByteArray& bytes, AuctionItemList& items, Damage* damage,
            const std::function<void(const AuctionItem&)>& each) {
    Reader reader(bytes);
    AuctionItem header;
    const Reader::Record head = reader.record(header);
    if (head == Reader::Broken) return false;
    const std::optional<int> count = headerCount(header.ItemNum);
    if (!count) return false;
    Damage found = head == Reader::Partial ? Damage::CutRecord : Damage::None;
    // A list no one else holds is read over in place, its records' own buffers reused: a
    // reload then costs little more than the reading. A shared one is left to its holders.
    AuctionItemList fresh;
    AuctionItemList& into = items.isDetached() ? items : fresh;
    // Room for every record the bytes can hold (a whole one takes at least 48, a cut one ends
    // them), its pages made in one go on the first load.
    const qsizetype most = std::min<qsizetype>(*count, reader.left() / 48 + 1) + 1;
    if (into.capacity() < most) {
        into.reserve(most);
        FreshMemory::prepareForWriting(into.data() + into.size(),
                                       (into.capacity() - into.size()) * qsizetype(sizeof(AuctionItem)));
    }
    if (into.isEmpty()) into.emplace_back();
    into[0] = std::move(header);
    int kept = 0;
    while (found == Damage::None && kept < *count) {
        // Each new item is made as its record is read, while it is in the cache.
        if (kept + 1 == into.size()) into.emplace_back();
        const Reader::Record r = reader.record(into[kept + 1]);
        if (r == Reader::Whole) {
            ++kept;
        } else if (r == Reader::Absent) {
            found = Damage::Short;
        } else {
            // What was read whole of a cut record stays only with its item number.
            if (r == Reader::Partial) ++kept;
            found = Damage::CutRecord;
        }
        if (each && (r == Reader::Whole || r == Reader::Partial)) each(into[kept]);
    }
    if (found == Damage::None && !reader.atEnd()) found = Damage::ExtraBytes;
    into.resize(kept + 1);
    if (&into == &fresh) items = std::move(fresh);
    if (damage) *damage = found;
    return true;
}

} // namespace ItemListFormat
