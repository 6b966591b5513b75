#pragma once

#include <QByteArray>
#include <QString>

// The Windows-1252 code page, byte for byte: every byte decodes to one character and
// encodes back to the same byte (the five unassigned bytes map to U+0081, U+008D, ...).
namespace Cp1252 {
QString decode(const QByteArray& bytes);
// Decodes n bytes into out, which has room for n characters.
void decodeInto(const char* bytes, qsizetype n, QChar* out);
// Characters outside the code page are written as "?".
QByteArray encode(const QString& text);
// The characters of the text the code page cannot hold, each once, in their order (a surrogate
// pair is one character).
QString unkept(const QString& text);
// The text as the code page holds it: what it cannot hold is "?", as encode writes it.
QString kept(const QString& text);
// Text files the program wrote are UTF-8; older ones may be Windows-1252.
QString decodeUtf8OrCp1252(const QByteArray& bytes);
} // namespace Cp1252
