#include "platform/IgnoringCase.h"

#include <QChar>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Markers are ASCII; anything else goes Qt's way.
bool isAscii(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The characters a text may hold where the needle holds c: an ASCII character that is no letter
// folds to nothing else and nothing else folds to it; a letter has its two cases, and beyond
// ASCII the Kelvin sign folds to "k" and the long s to "s" (no other character folds to ASCII).
int casesOf(char16_t c, char16_t* out) {
    if (!isAsciiLetter(c)) {
        out[0] = c;
        return 1;
    }
    const char16_t lower = c | 0x20;
    out[0] = lower;
    out[1] = lower - 0x20;
    if (lower == u'k') out[2] = 0x212A;
    if (lower == u's') out[2] = 0x017F;
    return lower == u'k' || lower == u's' ? 3 : 2;
}

// The needle in lower case, and which of its characters the text is searched for: one that is
// no letter and seldom stands in a page, else its first letter, else its first character.
struct Needle {
    explicit Needle(QStringView needle) : lowered(needle.size()) {
        for (qsizetype i = 0; i < needle.size(); ++i) {
            const char16_t c = needle[i].unicode();
            lowered[i] = isAsciiLetter(c) ? (c | 0x20) : c;
        }
        static constexpr QStringView kCommon = u"<>/\"'= ";
        qsizetype letter = -1;
        for (qsizetype i = 0; i < needle.size(); ++i) {
            const char16_t c = lowered[i];
            if (isAsciiLetter(c)) {
                if (letter < 0) letter = i;
            } else if (!kCommon.contains(QChar(c))) {
                anchor = i;
                break;
            }
        }
        if (anchor < 0) anchor = letter >= 0 ? letter : 0;
        count = casesOf(lowered[anchor], cases);
    }

    bool isCase(char16_t c) const {
        return c == cases[0] || (count > 1 && (c == cases[1] || (count > 2 && c == cases[2])));
    }

    bool matchesAt(const char16_t* s) const {
        for (qsizetype j = 0; j < lowered.size(); ++j) {
            const char16_t want = lowered[j], c = s[j];
            if (c == want) continue;
            if (!isAsciiLetter(want)) return false;
            if (c < 0x80 ? (c | 0x20) != want : QChar::toCaseFolded(char32_t(c)) != want) return false;
        }
        return true;
    }

    QVarLengthArray<char16_t, 64> lowered;
    qsizetype anchor = -1;
    char16_t cases[3] = {};
    int count = 0;
};

// The first place at or after from holding one of the cases. The next few characters are looked
// at one by one (markers often stand close together); beyond them each case is searched for as
// it stands, window by growing window, so a case the text lacks costs no more than the distance
// to the place found: a caller stepping through a page's markers reads the page about once.
qsizetype firstOf(QStringView text, const Needle& w, qsizetype from) {
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (const qsizetype near = std::min(n, from + 32); from < near; ++from)
        if (w.isCase(s[from])) return from;
    if (w.count == 1) return text.indexOf(QChar(w.cases[0]), from);
    for (qsizetype window = 64; from < n; from += window, window *= 2) {
        qsizetype best = std::min(n, from + window);
        const qsizetype end = best;
        for (int i = 0; i < w.count; ++i)
            if (const qsizetype p = text.first(best).indexOf(QChar(w.cases[i]), from); p >= 0) best = p;
        if (best < end) return best;
    }
    return -1;
}

// The last place at or before from holding one of the cases, the same way backwards.
qsizetype lastOf(QStringView text, const Needle& w, qsizetype from) {
    for (qsizetype window = 64; from >= 0; from -= window, window *= 2) {
        const qsizetype begin = std::max<qsizetype>(0, from - window + 1);
        const QStringView part = text.sliced(begin, from - begin + 1);
        qsizetype best = -1;
        for (int i = 0; i < w.count; ++i)
            best = std::max(best, part.lastIndexOf(QChar(w.cases[i])));
        if (best >= 0) return begin + best;
    }
    return -1;
}

// A character's class as a needle's lowered ASCII character matches it: ASCII letters in lower
// case, what folds to an ASCII letter as that letter, anything else beyond ASCII one class of its
// own (kOther) that no needle character matches.
constexpr int kOther = 128;
int classOf(char16_t c) {
    if (c < 0x80) return isAsciiLetter(c) ? (c | 0x20) : c;
    const char32_t f = QChar::toCaseFolded(char32_t(c));
    return f < 0x80 && isAsciiLetter(char16_t(f)) ? int(f) : kOther;
}

// A Latin-1 needle in UTF-16, without a heap allocation for a marker's length.
struct Wide {
    explicit Wide(QLatin1String needle) : chars(needle.size()) {
        std::transform(needle.begin(), needle.end(), chars.begin(),
                       [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    }
    QStringView view() const { return QStringView(chars.constData(), chars.size()); }
    QVarLengthArray<char16_t, 64> chars;
};

} // namespace

namespace IgnoringCase {

qsizetype indexOf(QStringView text, QStringView needle, qsizetype from) {
    const qsizetype n = text.size(), m = needle.size();
    if (from < 0) from = std::max<qsizetype>(from + n, 0);
    if (from + m > n) return -1;
    if (m == 0) return from;
    if (!isAscii(needle)) return text.indexOf(needle, from, Qt::CaseInsensitive);
    const Needle w(needle);
    for (qsizetype p = firstOf(text, w, from + w.anchor); p >= 0 && p - w.anchor + m <= n;
         p = firstOf(text, w, p + 1))
        if (w.matchesAt(text.utf16() + p - w.anchor)) return p - w.anchor;
    return -1;
}

qsizetype lastIndexOf(QStringView text, QStringView needle) {
    const qsizetype n = text.size(), m = needle.size();
    if (m > n) return -1;
    if (m == 0 || !isAscii(needle)) return text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
    const Needle w(needle);
    for (qsizetype p = lastOf(text, w, n - m + w.anchor); p >= w.anchor; p = lastOf(text, w, p - 1))
        if (w.matchesAt(text.utf16() + p - w.anchor)) return p - w.anchor;
    return -1;
}

qsizetype indexOf(QStringView text, QLatin1String needle, qsizetype from) {
    const Wide wide(needle);
    return indexOf(text, wide.view(), from);
}

qsizetype indexOfWhole(QStringView text, QLatin1String needle, qsizetype from) {
    const Wide wide(needle);
    const QStringView whole = wide.view();
    const qsizetype n = text.size(), m = whole.size();
    if (from < 0) from = std::max<qsizetype>(from + n, 0);
    if (from + m > n) return -1;
    // A single character is found faster by itself; the steps below count up to 255.
    if (m < 2 || m > 255 || !isAscii(whole)) return indexOf(text, whole, from);
    const Needle w(whole);
    // Each place is judged by the two characters it ends with (one alone lets a text of the
    // needle's late letters, as "error" for "password", move on by one or two): how far the
    // needle may move on to where those two could stand under it, 0 where they end it.
    constexpr int kClasses = kOther + 1;
    std::array<quint8, kClasses * kClasses> step;
    step.fill(quint8(m));
    for (int x = 0; x < kClasses; ++x)
        step[x * kClasses + w.lowered[0]] = quint8(m - 1);
    for (qsizetype j = 1; j + 1 < m; ++j)
        step[w.lowered[j - 1] * kClasses + w.lowered[j]] = quint8(m - 1 - j);
    const int endPair = w.lowered[m - 2] * kClasses + w.lowered[m - 1];
    const quint8 afterEnd = step[endPair];
    step[endPair] = 0;
    const char16_t* s = text.utf16();
    for (qsizetype p = from; p + m <= n;) {
        const quint8 by = step[classOf(s[p + m - 2]) * kClasses + classOf(s[p + m - 1])];
        if (by != 0) {
            p += by;
            continue;
        }
        if (w.matchesAt(s + p)) return p;
        p += afterEnd;
    }
    return -1;
}

qsizetype lastIndexOf(QStringView text, QLatin1String needle) {
    const Wide wide(needle);
    return lastIndexOf(text, wide.view());
}

} // namespace IgnoringCase
