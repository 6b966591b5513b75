// One read of a 60 KB item page through ReadItemPage (its plain text, title and figures), beside
// libxml2 alone parsing the same segments of the page that ItemPlainText renders (the head up to
// ">Description<" and the bid box from ">Your maximum bid:<"; htmlReadMemory + xmlFreeDoc), the
// two timed alternately in the same run.
#include "BenchTiming.h"
#include "Context.h"
#include "items/GeneralTime.h"
#include "items/ItemPage.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/MemorySettingsStore.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Markup of the kind that surrounds an item's figures: the site's navigation and category
// bar before them, a seller's description between them and the bid box, links after it.
QString navigation(int targetChars) {
    // The script block stands for markup that has no visible text, which a reader must pass over.
    QString s = QStringLiteral(
        "<script language=\"JavaScript\">\r\nvar ebSearch = { url: "
        "\"http://search.ebay.com/search/search.dll\", "
        "cat: -1 };\r\nfunction ebSwap(img, src) { if (document.images) document.images[img].src = src; }\r\n"
        "</script>\r\n<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" "
        "bgcolor=\"#FFFFFF\">\r\n");
    // targetChars is a lower bound: rows are added while the text is shorter, and the closing tag
    // comes on top. Row 10 has bullet_1, pool3, category20370, R=10 and (1130).
    for (int i = 0; s.size() < targetChars; ++i)
        s += QStringLiteral(
                 "<tr><td width=\"1%\"><img src=\"http://pics.ebaystatic.com/aw/pics/navbar/bullet_%1.gif\" "
                 "width=\"7\" height=\"7\" border=\"0\" alt=\"\"></td><td nowrap><font face=\"Arial, "
                 "Helvetica\" size=\"2\"><a href=\"http://listings.ebay.com/pool%2/plistings/list/all/"
                 "category%3/index.html?from=R%4\" onmouseover=\"ebSwap('nb%1','on')\">Collectibles &amp; "
                 "Memorabilia %3</a></font></td><td><font size=\"1\" "
                 "color=\"#666666\">(%5)</font></td></tr>\r\n")
                 .arg(i % 9)
                 .arg(i % 4 + 1)
                 .arg(20000 + i * 37)
                 .arg(i % 17)
                 .arg(1000 + i * 13);
    return s + QStringLiteral("</table>\r\n");
}

QString description(int targetChars) {
    QString s = QStringLiteral("<center><table width=\"90%\" border=\"0\" cellpadding=\"8\">\r\n");
    // The third argument runs from 60 to 99 and completes the year after "19". The rows mix
    // entities, nested tags and lists, so the filler is not plain text alone.
    for (int i = 0; s.size() < targetChars; ++i)
        s += QStringLiteral(
                 "<tr><td valign=\"top\"><img src=\"http://i%1.ebayimg.com/01/i/000/%2.jpg\" width=\"200\" "
                 "height=\"150\" border=\"1\"></td><td valign=\"top\"><font face=\"Verdana\" size=\"2\" "
                 "color=\"#333366\"><b>Detail %1.</b> Solid brass with the original cloth cord, rewired in "
                 "19%3. "
                 "The shade is hand-blown glass with a <i>slight</i> chip on the rim &mdash; see photo. "
                 "Measures 14&quot; tall, base 6&frac12;&quot; across.</font><ul><li>Ships within 3 days</li>"
                 "<li>Insured &amp; tracked</li><li>Combined shipping on lot %4</li></ul></td></tr>\r\n")
                 .arg(i % 10)
                 .arg(345678 + i * 101)
                 .arg(60 + i % 40)
                 .arg(i);
    return s + QStringLiteral("</table></center>\r\n");
}

QString footer(int targetChars) {
    QString s = QStringLiteral("<hr size=\"1\"><table width=\"100%\" cellpadding=\"2\"><tr>");
    // A target of zero or less adds no cells and leaves the bare table. A row is closed after each
    // sixth cell, at i = 5, 11 and so on.
    for (int i = 0; s.size() < targetChars; ++i)
        s += QStringLiteral("<td align=\"center\"><font face=\"Arial\" size=\"1\"><a "
                            "href=\"http://pages.ebay.com/help/index_%1.html\">Help topic %1</a> | <a "
                            "href=\"http://pages.ebay.com/community/chat/%1.html\">Chat</a></font></td>%2")
                 .arg(i)
                 .arg(i % 6 == 5 ? QStringLiteral("</tr>\r\n<tr>") : QString());
    return s + QStringLiteral("</tr></table>\r\n");
}

// Inserts after the first occurrence of the marker; a page without it comes back unchanged.
QString insertAfter(QString page, const QString& marker, const QString& text) {
    const qsizetype i = page.indexOf(marker);
    if (i >= 0) page.insert(i + marker.size(), text);
    return page;
}

// Builds the 60 KB page once, cuts from it the segments libxml2 gets, and reads it once to check
// the result before anything is timed.
struct Setup {
    QTemporaryDir dir;
    SystemClock clock;
    MemorySettingsStore settings;
    TimeLocale timeLocale{QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;
    QString page;
    QByteArray pageBytes;             // the page as libxml2 takes it
    std::vector<QByteArray> segments; // those of it that ItemPlainText renders
    PageLocale locale;
    ItemPage read;
    // Stays false unless the trial read gave the expected figures and both segments were found;
    // BM_ReadItemPage then refuses to run.
    bool readsRight = false;

    Setup() {
        Ports ports;
        ports.clock = &clock;
        ports.settings = &settings;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
        General::GetTimeZone(*ctx);
        General::LoadLocaleValues(*ctx);
        locale = PageLocaleOf(*ctx);

        // If the fixture cannot be opened the page stays empty, no segment is found and readsRight
        // ends up false.
        QFile f(QStringLiteral(TQ_FIXTURES "/pages/basic.html"));
        if (f.open(QIODevice::ReadOnly)) page = Cp1252::decode(f.readAll());
        page = insertAfter(
            page, QStringLiteral("<body bgcolor=\"#FFFFFF\" topmargin=\"0\" marginheight=\"0\">\r\n"),
            navigation(21000));
        page = insertAfter(page, QStringLiteral("Shipping US $12.00.</font></p>\r\n"), description(27000));
        // The footer goes in last because its length is whatever the page still lacks of 61,440
        // characters after the other two.
        page = insertAfter(page, QStringLiteral("</form>\r\n"), footer(60 * 1024 - page.size()));
        // Converted here, as are the segments below, so the libxml2 side is not charged for the
        // change to UTF-8.
        pageBytes = page.toUtf8();
        // The marker is 13 characters long, and head + 13 keeps it whole at the end of the first
        // segment.
        const qsizetype head = page.indexOf(QLatin1String(">Description<"));
        if (head >= 0) segments.push_back(page.left(head + 13).toUtf8());
        // Searched from the end, and the segment runs on to the end of the page. The long
        // description between the two markers is in neither segment.
        const qsizetype box = page.lastIndexOf(QLatin1String(">Your maximum bid:<"));
        if (box >= 0) segments.push_back(page.mid(box).toUtf8());

        readOnce();
        const ItemPage& s = read;
        // The figures must come out right despite the filler around them; a fast read of the wrong
        // values would make the comparison worthless.
        readsRight = s.ParsedTitle == QLatin1String("Antique brass lamp") &&
                     s.ParsedEndTime == QLatin1String("Jan-05-03    3:34:56 PM") &&
                     s.ParsedBids == QLatin1String("17") && s.ParsedHighBidder == QLatin1String("brassfan") &&
                     s.ParsedHighBid == QLatin1String("US 1,234.56") &&
                     s.ParsedMinBid == QLatin1String("1,259.56") &&
                     s.ParsedSeller == QLatin1String("lampseller") && segments.size() == 2;
    }

    // The result is kept in a member so that the check in the constructor and the benchmark can
    // both look at it.
    void readOnce() { read = ReadItemPage(page, locale); }

    void bareParse() const {
        // Recovery lets the parser go on through broken markup, no network access is allowed, and
        // errors and warnings are silenced so that printing them does not enter the time.
        const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
        for (const QByteArray& segment : segments) {
            // The encoding is named because the bytes come from toUtf8, whatever charset the
            // markup itself declares.
            xmlDoc* doc = htmlReadMemory(segment.constData(), int(segment.size()), nullptr, "UTF-8", options);
            benchmark::DoNotOptimize(doc);
            // Freeing the tree is part of the measured cost. A failed parse gives null, which
            // xmlFreeDoc accepts.
            xmlFreeDoc(doc);
        }
    }
};

// Built on the first call, which BM_ReadItemPage makes before its loop.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_ReadItemPage(benchmark::State& state) {
    Setup& s = setup();
    if (!s.readsRight) {
        state.SkipWithError("the page did not read as expected");
        return;
    }
    for (auto _ : state) {
        // Runs the two sides in 201 alternating rounds under the given names; the samples it
        // returns are not needed here.
        interleaved(
            state, 201, "read_page",
            [&] {
                s.readOnce();
                // Uses a field of the result so the compiler cannot drop the read.
                benchmark::DoNotOptimize(s.read.ParsedSeller.data());
            },
            "baseline_libxml2_segments", [&] { s.bareParse(); });
    }
    state.counters["page_KB"] = double(s.pageBytes.size()) / 1024;
    // Adds up the segments' bytes, to show beside page_KB how much of the page libxml2 was given.
    qsizetype rendered = 0;
    for (const QByteArray& p : s.segments)
        rendered += p.size();
    state.counters["rendered_KB"] = double(rendered) / 1024;
    state.SetLabel("ms per page read beside libxml2 on the rendered segments");
}

} // namespace

// A single iteration, since the 201 rounds inside the body do the repeating.
BENCHMARK(BM_ReadItemPage)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
