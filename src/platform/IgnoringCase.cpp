#include "platform/IgnoringCase.h"

#include <QChar>
#include <QString>
#include <QVarLengthArray>

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAscii(QStringView s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The needle's first character that no other folds to (an ASCII character that is no letter),
// or -1: the text is searched for it as it stands.
qsizetype anchorOf(QStringView needle) {
    for (qsizetype i = 0; i < needle.size(); ++i)
        if (!isAsciiLetter(needle[i].unicode())) return i;
    return -1;
}

// Whether c folds to the lower-case ASCII letter letter; beyond ASCII a few do (the Kelvin sign
// to "k", the long s to "s").
bool foldsTo(char16_t c, char16_t letter) {
    if (c < 0x80) return (c | 0x20) == letter;
    return QChar::toCaseFolded(char32_t(c)) == letter;
}

bool matchesAt(QStringView text, qsizetype at, QStringView needle) {
    return text.sliced(at, needle.size()).compare(needle, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace IgnoringCase {

qsizetype indexOf(QStringView text, QStringView needle, qsizetype from) {
    const qsizetype n = text.size(), m = needle.size();
    if (from < 0) from = std::max<qsizetype>(from + n, 0);
    if (from + m > n) return -1;
    if (m == 0) return from;
    // Markers are ASCII; anything else goes Qt's way.
    if (!isAscii(needle)) return text.indexOf(needle, from, Qt::CaseInsensitive);
    if (const qsizetype a = anchorOf(needle); a >= 0) {
        const QChar anchor = needle[a];
        for (qsizetype p = text.indexOf(anchor, from + a); p >= 0 && p - a + m <= n;
             p = text.indexOf(anchor, p + 1))
            if (matchesAt(text, p - a, needle)) return p - a;
        return -1;
    }
    const char16_t first = needle[0].unicode() | 0x20;
    const char16_t* s = text.utf16();
    for (qsizetype i = from; i + m <= n; ++i)
        if (foldsTo(s[i], first) && matchesAt(text, i, needle)) return i;
    return -1;
}

qsizetype indexOf(QStringView text, QLatin1String needle, qsizetype from) {
    QVarLengthArray<char16_t, 64> wide(needle.size());
    for (qsizetype i = 0; i < needle.size(); ++i)
        wide[i] = static_cast<unsigned char>(needle[i].toLatin1());
    return indexOf(text, QStringView(wide.constData(), wide.size()), from);
}

qsizetype lastIndexOf(QStringView text, QStringView needle) {
    const qsizetype n = text.size(), m = needle.size();
    if (m > n) return -1;
    if (m == 0 || !isAscii(needle)) return text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
    if (const qsizetype a = anchorOf(needle); a >= 0) {
        const QChar anchor = needle[a];
        // (A start of -1 would mean the end again.)
        for (qsizetype p = text.lastIndexOf(anchor, n - m + a); p >= a;
             p = p > 0 ? text.lastIndexOf(anchor, p - 1) : -1)
            if (matchesAt(text, p - a, needle)) return p - a;
        return -1;
    }
    const char16_t first = needle[0].unicode() | 0x20;
    const char16_t* s = text.utf16();
    for (qsizetype i = n - m; i >= 0; --i)
        if (foldsTo(s[i], first) && matchesAt(text, i, needle)) return i;
    return -1;
}

qsizetype lastIndexOf(QStringView text, QLatin1String needle) {
    QVarLengthArray<char16_t, 64> wide(needle.size());
    for (qsizetype i = 0; i < needle.size(); ++i)
        wide[i] = static_cast<unsigned char>(needle[i].toLatin1());
    return lastIndexOf(text, QStringView(wide.constData(), wide.size()));
}

} // namespace IgnoringCase
