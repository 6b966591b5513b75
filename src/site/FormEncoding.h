#pragma once

#include <QString>

namespace General {

// Form encoding for URLs and form bodies: letters and digits as they are, the blank as "+",
// every other character as "%" and its Windows-1252 byte in two upper-case hex digits (so
// "-", "_", "." and "*" are encoded too). A character the code page does not have is sent
// the way browsers send it in a form of that code page: as its numeric character reference
// ("&#8364;" style), itself encoded.
QString URLEncode(const QString& text);

} // namespace General
