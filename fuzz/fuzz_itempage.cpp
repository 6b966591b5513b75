// The item page: its number, its plain text, its end and name, its figures, and the mature-items
// sign-in's readers of the same channel.
#include "FuzzSupport.h"

#include "items/ItemPage.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"
#include "platform/TimeLocale.h"
#include "site/AdultLogin.h"

namespace {

// Reads one input as an item page under a fixed zone and clock, and holds the readers' results
// against plain rules and simpler reference versions. decodedByPasses and patternAt are those
// references; they are slow on long text, so their comparisons are limited to pages of 4096
// characters. The plain text that ReadItemPage finds goes on to the figures' readers, whose
// results are not compared: they are run to see that they get through the input. An empty string
// passes allDigits, so a page without a number is accepted.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The entities replaced pass after pass until nothing changes, as CheckSpecChar says it reads.
QString decodedByPasses(QString text) {
    // One pass may uncover an entity for the next: "&amp;amp;lt;" becomes "&amp;lt;", then "<",
    // and a third pass sees no change. The loop ends because a replacement shortens the text.
    for (;;) {
        const QString before = text;
        text.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
        text.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
        text.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
        if (text == before) return text;
    }
}

// The first match as FindPattern describes it.
qint32 patternAt(const QString& text, const QString& pattern, qint32 start) {
    const qint32 n = qint32(text.size());
    // Positions count from 1, which leaves 0 free to mean no match.
    for (qint32 pos = std::max(start, 1); pos <= n; ++pos) {
        bool match = true;
        for (qint32 k = 0; k < pattern.size() && match; ++k) {
            const QChar want = pattern[k];
            const qint32 i = pos + k;
            // A * matches without looking at the text, even past its end, so it is handled before
            // the end test. "***-##-##" matches "Jan-05-05" at 1.
            if (want == u'*') continue;
            if (i > n)
                match = false;
            else if (want == u'#')
                match = text[i - 1] >= u'0' && text[i - 1] <= u'9';
            else
                match = text[i - 1] == want;
        }
        if (match) return pos;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TimeLocale zone(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
    PageLocale locale;
    locale.Zone = &zone;
    // A fixed moment keeps an input's result the same from run to run, whatever the machine's
    // clock says.
    locale.NowUtcMs = QDateTime(QDate(2005, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const QString page = Fuzz::text(Fuzz::bytes(data, size));

    const QString number = PageItemNumber(page);
    FUZZ_CHECK(allDigits(number), QStringLiteral("the item number holds more than digits: ") + number);
    if (!number.isEmpty()) FUZZ_CHECK(SameItemNumber(number, number), QStringLiteral("a number is itself"));

    const ItemPage read = ReadItemPage(page, locale);
    if (!read.IsItemPage)
        FUZZ_CHECK(read.PagePlainText.isEmpty() && read.DateTitle.isEmpty(),
                   QStringLiteral("a page without markers reads as nothing"));
    if (read.DateTitle == QStringLiteral("OK")) {
        // CheckSpecChar changes the string it is given, so it gets a copy and ParsedTitle stays as
        // the value to compare with.
        QString again = read.ParsedTitle;
        FUZZ_CHECK(CheckSpecChar(again) == read.ParsedTitle, QStringLiteral("the name keeps no entity"));
    }
    // The figures' readers, also on the input taken as the plain text itself.
    ReadItemStats(page, locale);
    GetNumBid(read.PagePlainText);
    GetQty(read.PagePlainText);
    GetConvAmt(read.PagePlainText, locale);
    qint32 scanPos = 0;
    GetPrice(read.PagePlainText, locale, 1, true, scanPos);

    // The mature-items sign-in's readers of the same channel.
    ChkAdultLoginTitle(page);
    // The user is the page's first line, cut to 40 characters. Without a line end, or with an
    // empty first line, this is empty and the fixed name is used.
    const QString user =
        page.left(page.indexOf(u'\n') < 0 ? 0 : std::min<qsizetype>(page.indexOf(u'\n'), 40));
    GetAdultPassKey(page, user.isEmpty() ? QStringLiteral("upstart") : user);

    QString decoded = page;
    CheckSpecChar(decoded);
    QString twice = decoded;
    FUZZ_CHECK(CheckSpecChar(twice) == decoded, QStringLiteral("decoding is done in one call"));
    if (page.size() <= 4096)
        FUZZ_CHECK(decoded == decodedByPasses(page),
                   QStringLiteral("one pass decodes as passes do: ") + decoded);

    for (const QString& pattern :
         {QStringLiteral("***-##-##"), QStringLiteral("##/##/##"), QStringLiteral("##:##:##")}) {
        // FindPattern moves start to the match, so it is set back to 1 for each pattern.
        qint32 start = 1;
        const qint32 found = General::FindPattern(start, page, pattern);
        if (page.size() <= 4096)
            FUZZ_CHECK(found == patternAt(page, pattern, 1), QStringLiteral("the pattern's first match"));
        if (found) FUZZ_CHECK(start == found, QStringLiteral("start ends at the match"));
    }
    return 0;
}
