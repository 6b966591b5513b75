#include "site/FormEncoding.h"

#include "platform/Cp1252.h"

#include <QList>
#include <sodium.h>

namespace {

void appendPercent(QString& out, quint8 byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 0xF]);
}

bool isAsciiAlnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

} // namespace

namespace General {

QString URLEncode(const QString& text) {
    // A password goes through here: one buffer that never grows (a character outside the code
    // page takes at most 16), and the code points wiped, so no copy is left behind in the heap.
    QString out;
    out.reserve(text.size() * 16);
    QList<uint> codePoints = text.toUcs4();
    for (const uint cp : std::as_const(codePoints)) {
        const auto c = char32_t(cp);
        if (isAsciiAlnum(c)) {
            out += QChar(char16_t(c));
            continue;
        }
        if (c == U' ') {
            out += QLatin1Char('+');
            continue;
        }
        const QString one = QString::fromUcs4(&c, 1);
        const QByteArray byte = Cp1252::encode(one);
        if (byte.size() == 1 && Cp1252::decode(byte) == one) {
            appendPercent(out, quint8(byte[0]));
            continue;
        }
        // Outside the code page: "&#N;" with the ampersand, "#" and ";" encoded.
        out += QStringLiteral("%26%23");
        out += QString::number(cp);
        out += QStringLiteral("%3B");
    }
    if (!codePoints.isEmpty()) sodium_memzero(codePoints.data(), size_t(codePoints.size()) * sizeof(uint));
    return out;
}

} // namespace General
