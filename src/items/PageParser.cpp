/*
 * Turns an item page into plain text, an end time, a name and an item number, counting positions
 * from 1 with 0 for "not found". ReadItemDateTitle goes from zone word to date, time and UTC
 * instant and stops at the first that fails, then takes the name from behind the end stamp.
 * GetItemDateTitle copies into the context just the parts that were read. ParseHTML stores the
 * plain text on its own, so a page can give one and not the other.
 */
#include "items/PageParser.h"

#include "Context.h"
#include "items/GeneralTime.h"
#include "items/PageScan.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/DatePicture.h"
#include "platform/HtmlText.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"

#include <optional>

using namespace PageScan;

namespace {

struct SiteDate {
    QDate date;
    QTime time;
};

// The zone word of a text: "PST" is looked for before "PDT".
QString zoneWordIn(QStringView text) {
    if (text.contains(QLatin1String("PST"), Qt::CaseInsensitive)) return QStringLiteral("PST");
    if (text.contains(QLatin1String("PDT"), Qt::CaseInsensitive)) return QStringLiteral("PDT");
    return {};
}

// The "(Ends ... )" stamp of a title, to its ")" or, without one, to the end of the title;
// empty when the title has none.
QStringView endsStamp(const QString& title) {
    const qint32 p = find(title, QLatin1String("(Ends"));
    if (p == 0) return {};
    const qint32 q = find(title, QLatin1String(")"), p);
    const qint32 end = q ? q : length(title);
    // Both parentheses stay in: a stamp from position 5 to 30 is mid(4, 26).
    return QStringView(title).mid(p - 1, end - p + 1);
}

// Needs two characters that are both digits; the callers pass what a "##" of FindPattern has
// matched. "05" gives 0 * 10 + 5 = 5.
int twoDigits(QStringView s) {
    return (s[0].unicode() - u'0') * 10 + (s[1].unicode() - u'0');
}

// The site writes its dates month first, as "Jan-05-03" or "01/05/03", whatever the user's
// date order; the order only matters for how the result is shown.
std::optional<QDate> readSiteDate(const PageLocale& locale, const QString& title) {
    qint32 start = 1;
    // The first text of this shape decides: if it does not name a month the read fails at once,
    // and the numeric form below is not tried.
    qint32 p = General::FindPattern(start, title, QStringLiteral("***-##-##"));
    int month = 0, day = 0, yy = 0;
    if (p >= 1) {
        const QString part = between(title, p, p + 9);
        if (part.size() != 9) return std::nullopt;
        bool ok = false;
        month = General::MonthFromName(part).toInt(&ok);
        if (!ok) return std::nullopt;
        // In "Jan-05-03" the day starts at index 4 and the year at index 7.
        day = twoDigits(QStringView(part).mid(4, 2));
        yy = twoDigits(QStringView(part).mid(7, 2));
    } else {
        start = 1;
        p = General::FindPattern(start, title, QStringLiteral("##/##/##"));
        if (p < 1) return std::nullopt;
        const QString part = between(title, p, p + 8);
        month = twoDigits(QStringView(part).mid(0, 2));
        day = twoDigits(QStringView(part).mid(3, 2));
        yy = twoDigits(QStringView(part).mid(6, 2));
    }
    // The century depends on the present year in the local zone, so Zone must be set here;
    // ReadItemDateTitle returns early without one.
    const int currentYear = locale.Zone->toLocal(locale.NowUtcMs).date().year();
    const QDate date(DatePicture::expandTwoDigitYear(yy, currentYear), month, day);
    // Catches digits that fit the pattern but are no date, such as "02/30/03".
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Takes the first "##:##:##" as hours, minutes and seconds of a 24-hour clock; "25:00:00" fits the
// pattern but fails isValid.
std::optional<QTime> readSiteTime(const QString& title) {
    qint32 start = 1;
    const qint32 p = General::FindPattern(start, title, QStringLiteral("##:##:##"));
    if (p < 1) return std::nullopt;
    const QString part = between(title, p, p + 8);
    const QTime time(twoDigits(QStringView(part).mid(0, 2)), twoDigits(QStringView(part).mid(3, 2)),
                     twoDigits(QStringView(part).mid(6, 2)));
    if (!time.isValid()) return std::nullopt;
    return time;
}

bool isTitleSkip(QChar c) {
    return c == u'-' || c.isSpace();
}

} // namespace

QString HtmlDoc::render(const QString& html) {
    return HtmlText::bodyText(html);
}

std::optional<QString> ItemPlainText(const QString& page) {
    // The head ends one character after ">Description<", or with the last character of
    // ">Location:<".
    qint32 headEnd = 0;
    if (const qint32 p = find(page, QLatin1String(">Description<")))
        headEnd = p + 13;
    else if (const qint32 q = find(page, QLatin1String(">Location:<")))
        headEnd = q + 10;
    else
        return std::nullopt;

    QString text;
    // The last marker counts when there are several. The box is cut from q + 1, which leaves the
    // marker's own ">" out, so the fragment begins with "Your maximum bid:".
    if (const qint32 q = findLast(page, QLatin1String(">Your maximum bid:<"))) {
        // Both parts from one parse of the page.
        auto [head, bidBox] =
            HtmlText::bodyTexts(between(page, 1, headEnd + 1), between(page, q + 1, length(page) + 1));
        text = std::move(head);
        text += QLatin1String("\r\n");
        text += bidBox;
    } else {
        // between stops short of its end position, hence headEnd + 1 to keep the character at
        // headEnd.
        text = HtmlDoc::render(between(page, 1, headEnd + 1));
    }
    return text;
}

ItemDateTitle ReadItemDateTitle(const QString& page, const PageLocale& locale) {
    ItemDateTitle out;
    // Set first, so that each early return below reports the error.
    out.Result = kDateTitleError;
    if (!locale.Zone) return out;
    const qint32 e = find(page, QLatin1String("</title>"));
    if (e == 0) return out;
    const qint32 b = find(page, QLatin1String("<Title>"));
    if (b == 0) return out;
    qint32 start = b + 7;
    // The length test is what ends this loop in an unfinished page: past the end at() gives a NUL,
    // which is also below a blank.
    while (start <= length(page) && at(page, start).unicode() < u' ')
        ++start;
    // A closing tag that lies before the opening one gives an empty title here, and the read then
    // fails for want of a zone.
    const QString title = between(page, start, e);

    // The zone is the end stamp's: a name such as "Lipstick" must not change it. The whole
    // title is asked only when the stamp names no zone.
    QString zone = zoneWordIn(endsStamp(title));
    if (zone.isEmpty()) zone = zoneWordIn(title);
    if (zone.isEmpty()) return out;

    const auto date = readSiteDate(locale, title);
    if (!date) return out;
    const auto time = readSiteTime(title);
    if (!time) return out;
    const auto end = General::PacificInstant(*date, *time, zone);
    if (!end) return out;
    out.EndRead = true;
    out.ParsedEndTime =
        General::FormatItemEndTime(*locale.Zone, locale.ItemDateFmt, locale.TimeFormatStr, *end);
    out.ParsedEndUtcMs = *end;

    // The name needs a stamp closed by ")", while endsStamp above also accepts one left open.
    const qint32 p = find(title, QLatin1String("(Ends"));
    if (p == 0) return out;
    const qint32 q = find(title, QLatin1String(")"), p);
    if (q == 0) return out;
    // In "(Ends ... PST) - Old - Lamp" the blank, dash and blank after ")" are passed over and
    // "Old - Lamp" remains; dashes inside the name are kept.
    qint32 n = q + 1;
    while (n <= length(title) && isTitleSkip(at(title, n)))
        ++n;
    QString name = between(title, n, length(title) + 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    out.ParsedTitle = CheckSpecChar(name);
    // An empty name after the stamp is still "OK".
    out.Result = QStringLiteral("OK");
    return out;
}

bool ParseHTML(Context& ctx, const QString& page) {
    std::optional<QString> text = ItemPlainText(page);
    if (!text) return false;
    ctx.items.PagePlainText = std::move(*text);
    return true;
}

bool ParseHTML(Context& ctx) {
    return ParseHTML(ctx, ctx.site().PageText());
}

QString GetItemDateTitle(Context& ctx) {
    return GetItemDateTitle(ctx, ctx.site().PageText());
}

QString GetItemDateTitle(Context& ctx, const QString& page) {
    ItemsState& s = ctx.items;
    // Needs both the zone and the clock; if either is absent, the stored zone state stays as it
    // was.
    if (ctx.ports.timeLocale && ctx.ports.clock)
        s.TimeZoneState = ctx.timeLocale().queryTimeZone(ctx.clock().nowUtcMs(), s.TZInfo);
    ItemDateTitle read = ReadItemDateTitle(page, PageLocaleOf(ctx));
    // Parts that were not read keep their earlier values, so a caller has to go by the returned
    // text before using them.
    if (read.EndRead) {
        s.ParsedEndTime = std::move(read.ParsedEndTime);
        s.ParsedEndUtcMs = read.ParsedEndUtcMs;
    }
    if (read.Result == QLatin1String("OK")) s.ParsedTitle = std::move(read.ParsedTitle);
    return read.Result;
}

QString PageItemNumber(const QString& page) {
    const qint32 b = find(page, QLatin1String("<title>"));
    if (b == 0) return {};
    const qint32 e = find(page, QLatin1String("</title>"), b);
    if (e == 0) return {};
    QString title = between(page, b + 7, e);
    // The item's name may hold numbers of its own: only the part before the end stamp counts.
    if (const qint32 p = find(title, QLatin1String("(Ends"))) title = between(title, 1, p);
    // An "item" without digits behind it is passed over. In "Items: item #42" the first one stops
    // at the "s"; the second skips the blank and "#" and gives "42".
    for (qint32 w = find(title, QLatin1String("item")); w != 0;
         w = find(title, QLatin1String("item"), w + 1)) {
        qint32 n = w + 4;
        while (n <= length(title) && (at(title, n) == u' ' || at(title, n) == u'#' || at(title, n) == u':'))
            ++n;
        qint32 d = n;
        // Needs no length test, since at() gives a NUL past the end and that is no digit.
        while (isDigitAt(title, d))
            ++d;
        if (d > n) return between(title, n, d);
    }
    return {};
}

// Compares as text, so the count of digits has no limit. The last character is kept even when it
// is a zero: "000" becomes "0" and differs from an empty text.
bool SameItemNumber(const QString& shown, const QString& wanted) {
    auto plain = [](const QString& number) {
        const QString t = number.trimmed();
        qsizetype i = 0;
        while (i + 1 < t.size() && t[i] == u'0')
            ++i;
        return t.mid(i);
    };
    return plain(shown) == plain(wanted);
}

QString CheckSpecChar(QString& text) {
    // Replacing entities until none is left gives one text whatever the order, since no two can
    // overlap; one pass that decodes at each ";" gives it in linear time, an "&" it makes
    // starting the next entity ("&amp;lt;" is "<").
    struct Entity {
        QLatin1String code;
        QChar plain;
    };
    static constexpr Entity kEntities[] = {{QLatin1String("&amp;"), u'&'},
                                           {QLatin1String("&quot;"), u'"'},
                                           {QLatin1String("&lt;"), u'<'},
                                           {QLatin1String("&gt;"), u'>'}};
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        out.append(c);
        // An entity can be complete only at its ";", so the end of out is compared just there. For
        // "&amp;amp;" the first ";" leaves "&", the following "amp;" makes that "&amp;" again, and
        // the second ";" leaves "&".
        if (c != u';') continue;
        for (const Entity& e : kEntities) {
            const qsizetype n = e.code.size();
            if (out.size() >= n && QStringView(out).right(n).compare(e.code, Qt::CaseInsensitive) == 0) {
                out.chop(n);
                out.append(e.plain);
                // One replacement for each ";" is enough: the decoded character is not a ";", so
                // no other entity can end on it.
                break;
            }
        }
    }
    text = out;
    return text;
}

// Tries the whole pattern at each position in turn, so the leftmost match wins: "##:##:##" in
// "Ends 18:05:30" gives 6. An empty text gives 0 whatever the pattern, as no position is tried.
qint32 General::FindPattern(qint32& start, const QString& text, const QString& pattern) {
    const qint32 n = length(text);
    qint32 pos = std::max(start, 1);
    for (; pos <= n; ++pos) {
        bool match = true;
        for (qsizetype k = 0; k < pattern.size() && match; ++k) {
            const QChar want = pattern[k];
            if (want == u'*') continue;
            const qint32 i = pos + qint32(k);
            // Reached by "#" and literal characters only; "*" has already gone on to the next one.
            if (i > n)
                match = false;
            else if (want == u'#')
                match = isDigitAt(text, i);
            else
                match = at(text, i) == want;
        }
        if (match) {
            start = pos;
            return pos;
        }
    }
    start = pos;
    return 0;
}
