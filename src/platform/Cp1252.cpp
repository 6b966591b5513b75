/*
 * Converts between Windows-1252 bytes and UTF-16 text through one table for 0x80..0x9F and plain
 * copying elsewhere. Decoding indexes the table and encoding searches it, so the two stay each
 * other's reverse. The remaining functions build on this pair to tell what text would lose, or to
 * fall back from UTF-8.
 */
#include "platform/Cp1252.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {
// 0x80..0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// U+20AC is entry 0 of the table and gives 0x80, while U+0080 is in neither range nor table and
// gives "?". A real "?" gives the same byte, so a caller that must tell the two apart has to look
// at the character as well.
char encodeOne(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

namespace Cp1252 {

QString decode(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    decodeInto(bytes.constData(), bytes.size(), out.data());
    return out;
}

void decodeInto(const char* bytes, qsizetype n, QChar* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    auto* d = reinterpret_cast<char16_t*>(out);
    // Outside 0x80..0x9F the page is Latin-1: a plain widening copy, which the compiler vectorises.
    if (std::none_of(p, p + n, [](unsigned char b) { return b >= 0x80 && b < 0xA0; })) {
        std::copy_n(p, n, d);
        return;
    }
    for (qsizetype i = 0; i < n; ++i)
        d[i] = (p[i] >= 0x80 && p[i] < 0xA0) ? kHigh[p[i] - 0x80] : char16_t(p[i]);
}

QByteArray encode(const QString& text) {
    // Each UTF-16 unit gives at most one byte, so this is room enough; pairs leave some of it
    // over, which the truncate cuts off.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character outside the page: one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        d[n++] = encodeOne(c.unicode());
    }
    out.truncate(n);
    return out;
}

QString unkept(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype width =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView one = QStringView(text).mid(i, width);
        const bool outside = width == 2 || (encodeOne(text[i].unicode()) == '?' && text[i] != u'?');
        if (outside && !out.contains(one)) out += one;
        i += width - 1;
    }
    return out;
}

QString kept(const QString& text) {
    return decode(encode(text));
}

QString decodeUtf8OrCp1252(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error, instead of holding it back for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError has to be asked after it. A
    // lone 0xE9 is not valid UTF-8 and ends up as U+00E9.
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return decode(bytes);
}

} // namespace Cp1252
