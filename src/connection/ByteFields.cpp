/*
 * Converts between QString and fixed-size, NUL-terminated Windows-1252 byte fields;
 * ThroughByteField runs both directions in turn to show what a field would keep.
 */
#include "connection/ByteFields.h"

#include "platform/Cp1252.h"

namespace General {

void CopyPtrToStr(QString& out, const char* address, qint32 count) {
    // The extra zero byte ends the text even when the source has no NUL.
    QByteArray buffer(qMax(0, count) + 1, '\0');
    if (address && count > 0) memcpy(buffer.data(), address, size_t(count));
    out = Cp1252::decode(QByteArray(buffer.constData()));
}

QString ByteArrayToStr(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0) return QString();
    return Cp1252::decode(bytes.left(nul));
}

bool StrToByteArray(const QString& text, QByteArray& field) {
    if (field.isEmpty()) return !text.isEmpty();
    // With a field of 5 bytes, "abcd" fits and gives false, while "abcde" is cut to "abcd" and
    // gives true.
    const qsizetype c = field.size() - 1;
    const QByteArray bytes = Cp1252::encode(text);
    const qsizetype b = bytes.size();
    if (b < c) {
        memcpy(field.data(), bytes.constData(), size_t(b));
        memset(field.data() + b, 0, size_t(c - b));
        return false;
    }
    memcpy(field.data(), bytes.constData(), size_t(c));
    return b > c;
}

QString ThroughByteField(const QString& text, int bytes) {
    QByteArray field(bytes, '\0');
    StrToByteArray(text, field);
    return ByteArrayToStr(field);
}

} // namespace General
