/*
 * Turns Windows-1252 bytes into text and back, and splits form-encoded data into name and value
 * pairs. Both code page directions read the one table kHigh, so a byte that is decoded and encoded
 * again comes out the same. A form is cut at its separators first and unescaped after that, and
 * the lookups take the first field of a name in any letter case.
 */
#include "SiteText.h"

namespace {
// Bytes 0x80..0x9F; 0 marks the five bytes without a character (kept as the C1 control).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString SiteText::decodeCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
            out.append(QChar(kHigh[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

QByteArray SiteText::encodeCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char b = '?';
        for (int i = 0; i < 32; ++i) {
            // U+20AC sits at index 0 and gives 0x80; a zero slot takes back its own C1 control,
            // U+0081 as 0x81.
            if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(b);
    }
    return out;
}

SiteText::Fields SiteText::decodeForm(const QByteArray& encoded) {
    Fields out;
    if (encoded.isEmpty()) return out;
    for (const QByteArray& part : encoded.split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray name = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // Must come before the percent decoding, or an escaped plus would turn into a blank:
        // "a%2Bb+c" is "a+b c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        out.append({decodeCp1252(QByteArray::fromPercentEncoding(name)),
                    decodeCp1252(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

QString SiteText::field(const Fields& fields, const QString& name) {
    for (const auto& f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return f.second;
    return {};
}

bool SiteText::hasField(const Fields& fields, const QString& name) {
    for (const auto& f : fields)
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString SiteText::html(const QString& text) {
    return text.toHtmlEscaped();
}
