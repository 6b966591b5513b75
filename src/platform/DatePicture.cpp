/*
 * Writes dates and times by a picture, a string in which runs of letters stand for parts such as
 * day or hour and quoted text stands for itself, and reads them back. Formatting walks the picture
 * directly. Reading a date first looks among the latest results, then turns the picture into
 * tokens and matches them against the text with backtracking, using name lists the constructor
 * prepared. Tokens and results are shared between calls under one lock. Reading a time takes no
 * picture and follows a fixed form.
 */
#include "platform/DatePicture.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <mutex>

// One part of a picture as the reader sees it. The run length picks the kind: "d" is Day, "dd"
// Day2, "ddd" WeekdayShort and four or more WeekdayLong.
struct DatePicture::Token {
    enum Kind {
        Literal,
        Day,
        Day2,
        WeekdayShort,
        WeekdayLong,
        Month,
        Month2,
        MonthShort,
        MonthLong,
        Year2,
        Year4
    };
    Kind kind;
    QString text; // Literal only
};

namespace {
const char* const kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnglishLongMonths[12] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

QString withoutClosingDot(QString name) {
    if (name.size() > 1 && name.endsWith(u'.')) name.chop(1);
    return name;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Counts equal characters from i on, itself included, so it is at least 1 and the loops that add
// it to i move forward. Letter case counts: "mM" is two runs of one.
int runLength(const QString& s, int i) {
    int n = 1;
    while (i + n < s.size() && s[i + n] == s[i])
        ++n;
    return n;
}

// Reads a quoted literal starting at the quote at i; "''" is a quote character.
QString readQuoted(const QString& s, int& i) {
    QString lit;
    // Starts past the opening quote and leaves i after the closing one, so callers go on from i
    // without adding to it. 'o''clock' in quotes gives o'clock.
    ++i;
    while (i < s.size()) {
        if (s[i] == u'\'') {
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                lit += u'\'';
                i += 2;
                continue;
            }
            ++i;
            return lit;
        }
        lit += s[i++];
    }
    // A quote that is not closed takes in the rest of the picture.
    return lit;
}

bool startsAt(QStringView text, int pos, const QString& what) {
    if (pos + what.size() > text.size()) return false;
    if (!what.isEmpty()) {
        // Most names differ in their first letter: that is cheap to see.
        const QChar a = text[pos], b = what[0];
        // Half a surrogate pair has no letter case of its own, so such characters are left to the
        // full comparison below.
        if (a != b && !a.isSurrogate() && !b.isSurrogate() && a.toCaseFolded() != b.toCaseFolded())
            return false;
    }
    return text.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number of exactly n ASCII digits at pos, or -1.
int digitsAt(QStringView text, int pos, int n) {
    // Only the n characters themselves are looked at: for "2024" and n = 2 this gives 20, and the
    // caller has to see whether the rest fits.
    if (pos + n > text.size()) return -1;
    int v = 0;
    for (int k = 0; k < n; ++k) {
        const QChar c = text[pos + k];
        if (!isAsciiDigit(c)) return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
} // namespace

// What date reading remembers between calls. The lock guards all the other members. Token lists
// are held by shared pointer, so a reader can go on using one after another thread has emptied the
// table.
struct DatePicture::Pictures {
    std::mutex lock;
    QHash<QString, std::shared_ptr<const QList<Token>>> read;
    struct Reading {
        QString text;
        QString picture;
        int currentYear = 0;
        std::optional<QDate> date;
    };
    std::array<Reading, 4> recent; // the last dates read, newest at next - 1
    size_t next = 0;
};

DatePicture::DatePicture(const QLocale& locale) : locale_(locale), pictures_(std::make_shared<Pictures>()) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m) {
        // The reader takes more spellings than the formatter writes: with and without the closing
        // dot, in the form used within a date and the form used alone, and in English whatever the
        // locale.
        const QStringList names = {
            locale_.monthName(m, QLocale::ShortFormat),
            withoutClosingDot(locale_.monthName(m, QLocale::ShortFormat)),
            locale_.monthName(m, QLocale::LongFormat),
            locale_.standaloneMonthName(m, QLocale::ShortFormat),
            withoutClosingDot(locale_.standaloneMonthName(m, QLocale::ShortFormat)),
            locale_.standaloneMonthName(m, QLocale::LongFormat),
            QString::fromLatin1(kEnglishShortMonths[m - 1]),
            QString::fromLatin1(kEnglishLongMonths[m - 1]),
        };
        // An empty name would match at any position without using up text, so it has to stay out.
        for (const QString& n : names)
            if (!n.isEmpty()) monthNames_.append({n, m});
    }
    monthNames_.append({QStringLiteral("Sept"), 9});
    // Longest first, so that "March" is tried before "Mar", which would leave "ch" for the next
    // token to fail on.
    std::stable_sort(monthNames_.begin(), monthNames_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // A name met again for the same month reads the same: trying it twice only costs time.
    QList<QPair<QString, int>> distinct;
    // A name counts as seen only together with its month, so one spelling shared by two months
    // keeps both. Appending in turn preserves the order by length.
    for (const auto& entry : monthNames_) {
        const bool seen = std::any_of(distinct.cbegin(), distinct.cend(), [&](const auto& d) {
            return d.second == entry.second && d.first.compare(entry.first, Qt::CaseInsensitive) == 0;
        });
        if (!seen) distinct.append(entry);
    }
    monthNames_ = distinct;

    for (int d = 1; d <= 7; ++d) {
        for (const QLocale& l : {locale_, english}) {
            weekdayNames_.append(l.dayName(d, QLocale::LongFormat));
            weekdayNames_.append(l.dayName(d, QLocale::ShortFormat));
        }
    }
    // Empty names are dropped for the same reason as with the months: they would match anywhere.
    weekdayNames_.removeAll(QString());
    std::stable_sort(weekdayNames_.begin(), weekdayNames_.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString DatePicture::monthShortName(int month) const {
    return withoutClosingDot(locale_.monthName(month, QLocale::ShortFormat));
}

// The run lengths here have to agree with those in tokensOf, or a date written by a picture may no
// longer be read by it. With "d.mm.yy", 5 March 2024 gives "5.03.24". An invalid date gives an
// empty string.
QString DatePicture::formatDate(const QDate& date, const QString& picture) const {
    if (!date.isValid()) return {};
    QString out;
    for (int i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'\'') {
            out += readQuoted(picture, i);
            continue;
        }
        const int n = runLength(picture, i);
        if (c == u'd') {
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += twoDigits(date.day());
            else
                out += locale_.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (c == u'm' || c == u'M') {
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += twoDigits(date.month());
            else if (n == 3)
                out += monthShortName(date.month());
            else
                out += locale_.monthName(date.month(), QLocale::LongFormat);
        } else if (c == u'y') {
            // The remainder of a negative year is negative in C++; adding 100 brings it back into
            // 0..99, so -5 gives 95.
            const int yy = ((date.year() % 100) + 100) % 100;
            if (n == 1)
                out += QString::number(yy);
            else if (n == 2)
                out += twoDigits(yy);
            else
                out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

QString DatePicture::formatTime(const QTime& time, const QString& picture) {
    if (!time.isValid()) return {};
    // The marker often comes after the hour, so the whole picture is searched before the first
    // hour is written: 13:05 with "h:mm AM/PM" gives "1:05 PM".
    const bool upperMarker = picture.contains(QLatin1String("AM/PM"));
    const bool lowerMarker = picture.contains(QLatin1String("am/pm"));
    const bool twelveHour = upperMarker || lowerMarker;
    QString out;
    for (int i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'\'') {
            out += readQuoted(picture, i);
            continue;
        }
        if (picture.mid(i, 5) == QLatin1String("AM/PM")) {
            out += time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM");
            i += 5;
            continue;
        }
        // Markers are taken before runs are counted; otherwise each "m" of "am/pm" would be
        // written as the minute.
        if (picture.mid(i, 5) == QLatin1String("am/pm")) {
            out += time.hour() < 12 ? QLatin1String("am") : QLatin1String("pm");
            i += 5;
            continue;
        }
        const int n = runLength(picture, i);
        // Stays -1 for characters that are no time letter, and those are copied as they stand.
        int value = -1;
        if (c == u'h') {
            value = time.hour();
            if (twelveHour) {
                // Hours 0 and 12 both leave 0 here and are shown as 12. "H" does not pass through
                // this and keeps the 24-hour value.
                value %= 12;
                if (value == 0) value = 12;
            }
        } else if (c == u'H') {
            value = time.hour();
        } else if (c == u'm' || c == u'n') {
            value = time.minute();
        } else if (c == u's') {
            value = time.second();
        }
        if (value < 0)
            out += QString(n, c);
        else
            out += n >= 2 ? twoDigits(value) : QString::number(value);
        i += n;
    }
    return out;
}

// Picks the one year with these last two digits in the hundred years from currentYear - 50 to
// currentYear + 49. For 2024 the window starts at 1974: 74 gives 1974, 73 gives 2073, and 30 gives
// 1974 + 56 = 2030. The extra + 100 keeps the remainder from being negative.
int DatePicture::expandTwoDigitYear(int twoDigits, int currentYear) {
    const int first = currentYear - 50;
    return first + (((twoDigits - first) % 100) + 100) % 100;
}

std::optional<QDate> DatePicture::readDate(QStringView text, const QString& picture, int currentYear) const {
    Pictures& p = *pictures_;
    {
        // The guard ends with this block because tokensOf takes the same lock, which must not be
        // locked twice by one thread. The year is part of the comparison, since two-digit and
        // missing years depend on it.
        const std::lock_guard<std::mutex> guard(p.lock);
        for (const Pictures::Reading& r : p.recent)
            if (r.currentYear == currentYear && r.text == text && r.picture == picture) return r.date;
    }
    const std::shared_ptr<const QList<Token>> tokens = tokensOf(picture);
    QDate out;
    std::optional<QDate> date;
    // Matching runs without the lock, so two threads may work out the same reading at once. The
    // three -1 mean that day, month and year are not yet known.
    if (matchFrom(*tokens, 0, text.trimmed(), 0, currentYear, -1, -1, -1, out)) date = out;
    const std::lock_guard<std::mutex> guard(p.lock);
    // Failures are remembered too, as an empty date. The slots are used in a ring, so a fifth
    // reading overwrites the first.
    p.recent[p.next] = {text.toString(), picture, currentYear, date};
    p.next = (p.next + 1) % p.recent.size();
    return date;
}

std::shared_ptr<const QList<DatePicture::Token>> DatePicture::tokensOf(const QString& picture) const {
    const std::lock_guard<std::mutex> guard(pictures_->lock);
    if (const auto known = pictures_->read.constFind(picture); known != pictures_->read.cend()) return *known;
    // A few pictures are ever used; a flood of different ones is not kept.
    if (pictures_->read.size() >= 64) pictures_->read.clear();
    QList<Token> tokens;
    for (int i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'\'') {
            tokens.append(Token{Token::Literal, readQuoted(picture, i)});
            continue;
        }
        const int n = runLength(picture, i);
        if (c == u'd')
            tokens.append(Token{n == 1   ? Token::Day
                                : n == 2 ? Token::Day2
                                : n == 3 ? Token::WeekdayShort
                                         : Token::WeekdayLong,
                                {}});
        else if (c == u'm' || c == u'M')
            tokens.append(Token{n == 1   ? Token::Month
                                : n == 2 ? Token::Month2
                                : n == 3 ? Token::MonthShort
                                         : Token::MonthLong,
                                {}});
        else if (c == u'y')
            tokens.append(Token{n <= 2 ? Token::Year2 : Token::Year4, {}});
        else
            tokens.append(Token{Token::Literal, QString(n, c)});
        i += n;
    }
    auto shared = std::make_shared<const QList<Token>>(std::move(tokens));
    pictures_->read.insert(picture, shared);
    return shared;
}

// Matches tokens[ti..] against text from pos, trying the longer readings first and going back
// to a shorter one when the rest does not fit.
bool DatePicture::matchFrom(const QList<Token>& tokens, int ti, QStringView text, int pos, int currentYear,
                            int day, int month, int year, QDate& out) const {
    // A match counts only if the text is used up and the parts make a real date; otherwise the
    // callers try their next reading. A missing year becomes currentYear and a missing day or
    // month 1, so "Mar 2024" gives 1 March 2024. out is written only on success.
    if (ti == tokens.size()) {
        if (pos != text.size()) return false;
        const QDate d(year < 0 ? currentYear : year, month < 0 ? 1 : month, day < 0 ? 1 : day);
        if (!d.isValid()) return false;
        out = d;
        return true;
    }
    const Token& t = tokens[ti];
    // The parts found so far are passed by value, so a branch that fails leaves nothing to undo.
    auto next = [&](int newPos, int dd, int mm, int yy) {
        return matchFrom(tokens, ti + 1, text, newPos, currentYear, dd, mm, yy, out);
    };
    switch (t.kind) {
    case Token::Literal:
        return startsAt(text, pos, t.text) && next(pos + t.text.size(), day, month, year);
    case Token::Day:
    case Token::Day2:
    case Token::Month:
    case Token::Month2: {
        const bool isDay = t.kind == Token::Day || t.kind == Token::Day2;
        // Picture "dm" with text "302" first takes day 30 and month 2, which is no date, then goes
        // back to day 3 and month "02": 3 February.
        for (int n = 2; n >= 1; --n) {
            const int v = digitsAt(text, pos, n);
            // This also turns away the -1 of digitsAt, and the lone "0" that "05" leaves when only
            // one digit is tried.
            if (v < 1 || v > (isDay ? 31 : 12)) continue;
            if (isDay ? next(pos + n, v, month, year) : next(pos + n, day, v, year)) return true;
        }
        return false;
    }
    case Token::Year2:
    case Token::Year4:
        // Four digits are taken as the year itself, even for "yy"; two or one go through
        // expandTwoDigitYear. Three are not tried.
        for (int n : {4, 2, 1}) {
            const int v = digitsAt(text, pos, n);
            if (v < 0) continue;
            if (next(pos + n, day, month, n == 4 ? v : expandTwoDigitYear(v, currentYear))) return true;
        }
        return false;
    case Token::MonthShort:
    case Token::MonthLong:
        for (const auto& [name, m] : monthNames_) {
            if (!startsAt(text, pos, name)) continue;
            // A name written with its dot before a "." separator, or without it.
            if (next(pos + name.size(), day, m, year)) return true;
        }
        return false;
    // A weekday is stepped over and not compared with the date the other parts give.
    case Token::WeekdayShort:
    case Token::WeekdayLong:
        for (const QString& name : weekdayNames_)
            if (startsAt(text, pos, name) && next(pos + name.size(), day, month, year)) return true;
        return false;
    }
    return false;
}

std::optional<QTime> DatePicture::readTime(QStringView text) {
    const QStringView t = text.trimmed();
    int pos = 0;
    // Reads up to maxDigits digits and moves pos past them, even when there are too few and it
    // returns -1; each caller gives up in that case.
    auto number = [&](int minDigits, int maxDigits) {
        int v = 0, n = 0;
        while (n < maxDigits && pos < t.size() && isAsciiDigit(t[pos])) {
            v = v * 10 + (t[pos].unicode() - u'0');
            ++pos;
            ++n;
        }
        return n >= minDigits ? v : -1;
    };
    int hour = number(1, 2);
    if (hour < 0 || pos >= t.size() || t[pos] != u':') return std::nullopt;
    ++pos;
    // Minutes need both digits: "9:05" is read, "9:5" is not.
    const int minute = number(2, 2);
    if (minute < 0) return std::nullopt;
    int second = 0;
    if (pos < t.size() && t[pos] == u':') {
        ++pos;
        second = number(2, 2);
        if (second < 0) return std::nullopt;
    }
    // The spaces are optional, so "9:05pm" and "9:05 PM" read alike.
    while (pos < t.size() && t[pos] == u' ')
        ++pos;
    // "AM" or "PM" in any letter case.
    const QStringView marker = t.mid(pos);
    auto isMarker = [&](char16_t first) {
        return marker.size() == 2 && marker[0].toUpper() == first && marker[1].toUpper() == u'M';
    };
    if (isMarker(u'A') || isMarker(u'P')) {
        // With a marker 12 becomes 0 before PM adds its 12: "12:30 AM" gives 0:30 and "12:30 PM"
        // gives 12:30. "13:00 PM" is refused.
        if (hour > 12) return std::nullopt;
        hour %= 12;
        if (isMarker(u'P')) hour += 12;
    } else if (!marker.isEmpty()) {
        // Anything else left over fails the reading, such as the "5" of "12:345".
        return std::nullopt;
    }
    // Ranges are checked here at once: "24:00" and "9:60" get this far and are refused.
    const QTime result(hour, minute, second);
    if (!result.isValid()) return std::nullopt;
    return result;
}
