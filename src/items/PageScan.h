#pragma once

#include "platform/IgnoringCase.h"

#include <QString>
#include <algorithm>

// 1-based positions over page texts, as the page scanners count them: 0 means "none". Marker
// searches ignore letter case.
namespace PageScan {

inline qint32 length(const QString& text) {
    return qint32(std::min<qsizetype>(text.size(), 0x7fffffff - 2));
}

// The character at a position; a NUL outside the text.
inline QChar at(const QString& text, qint32 pos) {
    return pos >= 1 && pos <= length(text) ? text[pos - 1] : QChar();
}

inline bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

inline bool isDigitAt(const QString& text, qint32 pos) {
    return isDigit(at(text, pos));
}

template <typename Marker> qint32 find(const QString& text, const Marker& marker, qint32 from = 1) {
    from = std::max(from, 1);
    if (from > length(text) + 1) return 0;
    const qsizetype i = IgnoringCase::indexOf(text, marker, from - 1);
    return i < 0 ? 0 : qint32(i + 1);
}

template <typename Marker> qint32 findLast(const QString& text, const Marker& marker) {
    const qsizetype i = IgnoringCase::lastIndexOf(text, marker);
    return i < 0 ? 0 : qint32(i + 1);
}

// The characters from position first up to, not including, position end.
inline QString between(const QString& text, qint32 first, qint32 end) {
    first = std::max(first, 1);
    end = std::min(end, length(text) + 1);
    return end > first ? text.mid(first - 1, end - first) : QString();
}

} // namespace PageScan
