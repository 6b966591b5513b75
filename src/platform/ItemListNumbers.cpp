/*
 * Pulls the item numbers out of an item list's bytes by walking its records, without building the
 * items. The first record has the same layout as the others, but its ItemNum holds the count of
 * records that follow. The reader moves one pointer forward and any failed step makes the whole
 * result nothing, so a caller gets a complete list or none.
 */
#include "platform/ItemListNumbers.h"

#include "platform/Cp1252.h"

#include <QFile>

namespace ItemListNumbers {

namespace {

// A record's members after its ItemNum: 13 texts, BidLead (4 bytes), Qty, AutoDial (2),
// BidStatus, IntelliBid (2), four texts. 0 stands for a text.
constexpr int kRest[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 2, 0, 0, 0, 0};

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : p_(reinterpret_cast<const uchar*>(bytes.constData())), end_(p_ + bytes.size()) {}

    bool atEnd() const { return p_ == end_; }

    // A text's bytes; false when it is cut short.
    bool text(QByteArray* out) {
        if (end_ - p_ < 2) return false;
        // The length is two bytes, low byte first: 05 01 means 5 + 256 = 261 bytes of text.
        const qsizetype n = p_[0] | (p_[1] << 8);
        if (end_ - p_ - 2 < n) return false;
        if (out) *out = QByteArray(reinterpret_cast<const char*>(p_ + 2), n);
        p_ += 2 + n;
        return true;
    }

    bool skip(qsizetype n) {
        if (end_ - p_ < n) return false;
        p_ += n;
        return true;
    }

    // With 19 further texts and 8 fixed bytes, a record whose texts are all empty still takes 2 +
    // 38 + 8 = 48 bytes.
    bool record(QByteArray* itemNum) {
        if (!text(itemNum)) return false;
        for (int size : kRest)
            if (!(size == 0 ? text(nullptr) : skip(size))) return false;
        return true;
    }

private:
    const uchar* p_;
    const uchar* end_;
};

} // namespace

std::optional<QStringList> read(const QByteArray& bytes) {
    Reader reader(bytes);
    QByteArray header;
    if (!reader.record(&header)) return std::nullopt;
    bool ok = false;
    const int count = header.toInt(&ok);
    if (!ok || count < 0) return std::nullopt;
    QStringList numbers;
    // Nothing is reserved from the count, so one that is too large ends at the first record that
    // cannot be read.
    for (int i = 0; i < count; ++i) {
        QByteArray itemNum;
        if (!reader.record(&itemNum)) return std::nullopt;
        numbers << Cp1252::decode(itemNum);
    }
    if (!reader.atEnd()) return std::nullopt;
    return numbers;
}

std::optional<QStringList> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return read(bytes);
}

QStringList pageNames(const QString& itemNum) {
    // A slash would lead to another folder, and an empty number would give ".html".
    if (itemNum.isEmpty() || itemNum.contains(u'/')) return {};
    return {itemNum + QStringLiteral(".html"), itemNum + QStringLiteral("BR.html")};
}

} // namespace ItemListNumbers
