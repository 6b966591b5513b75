#pragma once

#include <QByteArray>
#include <QString>

// Text into and out of the fixed, NUL-terminated ANSI byte fields of the dial-up records.
namespace General {
// The count of bytes at the address as text, cut before the first NUL.
void CopyPtrToStr(QString& out, const char* address, qint32 count);
// The text before the first NUL; an array without a NUL gives the empty text.
QString ByteArrayToStr(const QByteArray& bytes);
// Writes the text as ANSI into the field, never its last byte (which stays the NUL); the bytes
// after a shorter text become 0. True when the text had to be shortened.
bool StrToByteArray(const QString& text, QByteArray& field);
// The text as a field of that many bytes gives it back: ANSI, cut to the field.
QString ThroughByteField(const QString& text, int bytes);
} // namespace General
