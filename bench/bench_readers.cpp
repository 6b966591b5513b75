// The page readers on hostile pages of 1 MB (a title of "&amp;" over and over, "High Bid "
// repeated, a bid form whose "Key" markers stand far from any "value", the time page's zone word
// without a time, a feedback page of thousands of transactions, an item page of thousands of
// image addresses, an installed-programs list of thousands of records), each beside the same
// reader on an input of real size, measured in the same run, interleaved. The aim: under 50 ms
// on each hostile input of 1 MB; the images and the list at 1, 2 and 4 MB too, linear.
//
// Then every reader of the site's pages on each hostile shape of HTML (nested, unclosed or
// repeated tags, stray end tags, long attribute runs, entities, NULs) at 1, 2 and 4 MB, each
// beside a real stored page repeated to the same size, interleaved: under 50 ms on 1 MB, and
// linear (4 MB about four times 1 MB), and within twice the stored page. A reader that stops at a
// marker, or reads only a page holding some words, reads the stored page as far as the hostile
// one: the stored page's own markers are taken out of its copies, so only those the row places
// stand, and the words go at its start when the hostile shape holds them.
#include "BenchTiming.h"
#include "Context.h"
#include "bidding/BidPage.h"
#include "bidding/ClockSync.h"
#include "feedback/Feedback.h"
#include "items/ItemPage.h"
#include "items/ItemStats.h"
#include "items/PageParser.h"
#include "mainwindow/ItemExport.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/HtmlText.h"
#include "platform/IgnoringCase.h"
#include "platform/TimeLocale.h"
#include "site/AdultLogin.h"
#include "site/PageChannel.h"
#include "site/SiteReplies.h"
#include "uninstaller/Uninstaller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype kHostileChars = 1024 * 1024;

QString repeatTo(const QString& unit, qsizetype size) {
    QString s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s;
}

// Hostile A and real-sized B, A B A B.
void compare(const char* name, const std::function<void()>& hostile, const std::function<void()>& real,
             int rounds, const char* size = "1 MB") {
    hostile();
    real();
    const Samples t = interleavedMs(rounds, hostile, real);
    const Spread a = Spread::of(t.a), b = Spread::of(t.b);
    std::printf("%-16s hostile %-5s %s ms   %s\n", name, size, spreadText(a, 8, 3).c_str(),
                a.median < 50.0 ? "(under 50 ms)" : "(ABOVE 50 ms)");
    std::printf("%-16s real page     %s ms\n", "", spreadText(b, 8, 3).c_str());
}

// A hostile shape of HTML, size characters long.
struct Shape {
    const char* name;
    std::function<QString(qsizetype)> make;
};

std::vector<Shape> hostileShapes() {
    auto unit = [](const char* u) {
        return [u](qsizetype size) { return repeatTo(QString::fromLatin1(u), size); };
    };
    auto halves = [](const char* a, const char* b) {
        return [a, b](qsizetype size) {
            return repeatTo(QString::fromLatin1(a), size / 2) + repeatTo(QString::fromLatin1(b), size / 2);
        };
    };
    return {
        {"nested <b>", unit("<b>x")},
        {"unclosed <div>", unit("<div>")},
        {"<div> then </span>", halves("<div>", "</span>")},
        {"<div> then </b>", halves("<div>", "</b>")},
        {"one tag, many attrs",
         [](qsizetype size) {
             QString s = QStringLiteral("<a");
             s.reserve(size + 16);
             for (int i = 0; s.size() < size; ++i)
                 s += QStringLiteral(" a%1=x").arg(i);
             return s + QStringLiteral(">x</a>");
         }},
        {"<a class=error run",
         [](qsizetype size) {
             return QStringLiteral("<a") + repeatTo(QStringLiteral(" class=error"), size);
         }},
        {"unclosed <a class=error", unit("<a class=error")},
        {"repeated <KEY>", unit("<KEY>")},
        {"entities", unit("&amp;&#128;&bogus")},
        {"NULs", [](qsizetype size) { return repeatTo(QString::fromUtf16(u"a\0<\0b>", 6), size); }},
        {"sign-in fields", unit("<form><input name=userid><input name=pass class=error><title>eBay Sign In")},
        {"long image, then http",
         [](qsizetype size) {
             return QStringLiteral("<img src=\"http://h/") + QString(size / 4, u'a') +
                    QStringLiteral("/x.gif\">") + repeatTo(QStringLiteral("http://h/aaaa "), size - size / 4);
         }},
        {"an address of schemes",
         [](qsizetype size) {
             const QString schemes = repeatTo(QStringLiteral("http"), size / 4);
             return QStringLiteral("<img src=\"") + schemes + QStringLiteral("/y.jpg\">") + schemes +
                    schemes + schemes;
         }},
        {"two addresses of schemes",
         [](qsizetype size) {
             const QString schemes = repeatTo(QStringLiteral("http"), size / 2);
             return QStringLiteral("<img src=\"") + schemes + QStringLiteral("/a.gif\"><img src=\"") +
                    schemes + QStringLiteral("/b.gif\">");
         }},
        {"images of every length",
         [](qsizetype size) {
             QString s;
             s.reserve(size + 1024);
             for (int i = 0; s.size() < size; ++i)
                 s += QStringLiteral("<img src=\"http://h/%1/%2.jpg\">").arg(QString(i % 700, u'p')).arg(i);
             return s;
         }},
    };
}

// One reader of a page, given the page.
struct PageReader {
    const char* name;
    std::function<void(const QString&)> read;
};

// What a reader stops at or needs before it reads, so its baseline reads as far as its hostile
// page: the markers it stops at (taken out of the stored page), and the words without which it
// reads nothing (the first line of the stored page when the hostile page holds them all).
struct ReadsAsFar {
    QStringList stops;
    QStringList needs;
    QString needsLine;
};

// The stored page repeated for a reader, read as far as the hostile page: every marker the reader
// stops at loses a letter (the page keeps its length and its shape), and the words it needs stand
// first when the hostile page holds them.
QString storedAsFar(QString page, const ReadsAsFar& far, const QString& hostile) {
    for (const QString& marker : far.stops) {
        qsizetype letter = 0;
        while (letter < marker.size() && !marker.at(letter).isLetter())
            ++letter;
        for (qsizetype at = IgnoringCase::indexOf(page, marker); at >= 0;
             at = IgnoringCase::indexOf(page, marker, at + 1))
            page[at + letter] = page.at(at + letter) == u'q' ? u'z' : u'q';
    }
    const bool needed = !far.needs.isEmpty() &&
                        std::all_of(far.needs.cbegin(), far.needs.cend(),
                                    [&](const QString& w) { return IgnoringCase::indexOf(hostile, w) >= 0; });
    if (needed) page = far.needsLine + page.left(page.size() - far.needsLine.size());
    return page;
}

} // namespace

int main() {
    QTemporaryDir dir;
    SystemClock clock;
    TimeLocale timeLocale{QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates)};
    Ports ports;
    ports.clock = &clock;
    ports.timeLocale = &timeLocale;
    Context ctx(ports, Paths(dir.path()));
    const PageLocale locale = PageLocaleOf(ctx);

    QString realPage;
    QFile f(QStringLiteral(TQ_FIXTURES "/pages/basic.html"));
    if (f.open(QIODevice::ReadOnly)) realPage = Cp1252::decode(f.readAll());
    // A real item page is some 60 KB: the seller's description makes up the rest.
    for (int i = 0; realPage.size() < 60 * 1024; ++i)
        realPage +=
            QStringLiteral("<p><font face=\"Verdana\" size=\"2\">Detail %1: solid brass with the original "
                           "cloth cord &amp; plug, rewired, 14&quot; tall. Ships within 3 days "
                           "(insured).</font></p>\r\n")
                .arg(i);
    const QString realText = HtmlText::bodyText(realPage);
    const QString realTitle = QStringLiteral("Antique brass lamp &amp; shade, 14&quot; tall &lt;rewired&gt; "
                                             "from an estate in Ohio");
    const QString realForm =
        realPage + QStringLiteral("<form name=\"MakeBid\" action=\"/ws/eBayISAPI.dll\" method=\"post\">"
                                  "<input type=\"hidden\" name=\"key\" value=\"k2x9q7\">"
                                  "<input type=\"hidden\" name=\"pass\" value=\"p5z1\"></form>");

    const QString hostileTitle = repeatTo(QStringLiteral("&amp;"), kHostileChars);
    const QString hostileText = repeatTo(QStringLiteral("High Bid "), kHostileChars);
    const QString hostileForm = QStringLiteral("MakeBid ") +
                                repeatTo(QStringLiteral("Key                  "), kHostileChars) +
                                QStringLiteral(" value=\"late\">");

    std::printf(
        "Page readers: each reader on a hostile page beside the same reader on a page of real size\n");
    std::printf("(real item page %lld characters, its text %lld characters)\n", (long long)realPage.size(),
                (long long)realText.size());
    compare(
        "CheckSpecChar",
        [&] {
            QString t = hostileTitle;
            CheckSpecChar(t);
        },
        [&] {
            QString t = realTitle;
            CheckSpecChar(t);
        },
        15);
    compare(
        "GetHighBidder", [&] { GetHighBidder(hostileText); }, [&] { GetHighBidder(realText); }, 15);
    compare(
        "FormFieldValue",
        [&] {
            BidPageScan scan;
            FormFieldValue(hostileForm, QStringLiteral("Key"), scan);
        },
        [&] {
            BidPageScan scan;
            FormFieldValue(realForm, QStringLiteral("Key"), scan);
        },
        15);

    // The site's time page: "PDT " over and over, the time nowhere.
    const QString hostileTime = repeatTo(QStringLiteral("PDT "), kHostileChars);
    const QString realTime = QStringLiteral("The official eBay Time is:\r\nWednesday, December 16, 2026 "
                                            "08:15:42 PST\r\nFigures are updated every minute.");
    compare(
        "ReadSiteTime",
        [&] {
            qint32 scanPos = 0;
            ClockSync::ReadSiteTime(hostileTime, 0, clock.nowUtcMs(), scanPos);
        },
        [&] {
            qint32 scanPos = 0;
            ClockSync::ReadSiteTime(realTime, 0, clock.nowUtcMs(), scanPos);
        },
        15);

    // The feedback page: as many transactions as fit into 1 MB, beside a page of 25.
    auto feedbackPage = [](qsizetype size, int most) {
        QString page = QStringLiteral("<html><body><form method=post><input type=hidden name=\"pass\" "
                                      "value=\"k1\"><table>\r\n");
        for (int n = 0; page.size() < size && n < most; ++n)
            page += QStringLiteral("<tr><td><input type=hidden name=\"ouser%1\" value=\"seller%1\">seller%1"
                                   "</td><td><input type=hidden name=\"i%1\" value=\"%2\">%2<font size=2>"
                                   "Item %1</font></td><td><input type=hidden name=\"transactid%1\" "
                                   "value=\"%3\">#%3</td></tr>\r\n")
                        .arg(n)
                        .arg(3'000'000'000LL + n)
                        .arg(90'000 + n);
        return page + QStringLiteral("</table></form></body></html>");
    };
    const QString hostileFeedback = feedbackPage(kHostileChars, 32767);
    const QString realFeedback = feedbackPage(kHostileChars, 25);
    compare(
        "ParseTransactions",
        [&] {
            Feedback::State st;
            Feedback::ParseTransactions(st, hostileFeedback);
        },
        [&] {
            Feedback::State st;
            Feedback::ParseTransactions(st, realFeedback);
        },
        15);

    // An item page's images: thousands of image addresses in 1 MB, beside a real page with 20;
    // nothing is fetched.
    auto imagePage = [&](qsizetype size, int most) {
        QString page = realPage.left(4096);
        for (int n = 0; page.size() < size && n < most; ++n)
            page += QStringLiteral("<img src=\"http://i.site.test/p/%1.jpg\">").arg(n);
        return page;
    };
    const QString realImages = imagePage(60 * 1024, 20) + realPage;
    const ImageDownloader none = [](const QString&, const QString&) { return false; };
    for (const int mb : {1, 2, 4}) {
        const QString hostileImages = imagePage(mb * kHostileChars, 1 << 30);
        const QByteArray size = QByteArray::number(mb) + " MB";
        compare(
            "Save_WebPage_Images",
            [&] {
                QString page = hostileImages;
                Save_WebPage_Images(page, dir.path(), none);
            },
            [&] {
                QString page = realImages;
                Save_WebPage_Images(page, dir.path(), none);
            },
            5, size.constData());
    }

    // The uninstaller's start: the installed-programs list of as many records as fit into 1 MB,
    // this program's last, beside a list of three.
    auto installedPrograms = [&](const QString& name, qsizetype size) {
        const QString home = dir.path() + u'/' + name;
        const QString app = home + QStringLiteral("/Tessaly Quillon II");
        QDir().mkpath(app);
        QDir().mkpath(home + QStringLiteral("/data/tessaly-quillon"));
        QFile log(app + QStringLiteral("/ST6UNST.LOG"));
        if (log.open(QIODevice::WriteOnly)) log.write("Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n");
        QByteArray list;
        for (int n = 0; list.size() < size; ++n)
            list +=
                QStringLiteral("[Other%1]\r\nDisplayName=Other program %1\r\nInstallLocation=%2/other%1\r\n"
                               "ProgRegKey=Other%1\r\n")
                    .arg(n)
                    .arg(home)
                    .toUtf8();
        list += QStringLiteral("[TQ]\r\nDisplayName=Tessaly Quillon II\r\nInstallLocation=%1\r\n"
                               "ProgRegKey=TQ\r\n")
                    .arg(app)
                    .toUtf8();
        QFile file(home + QStringLiteral("/data/tessaly-quillon/Installed Programs.ini"));
        if (file.open(QIODevice::WriteOnly)) file.write(list);
        return home;
    };
    const QString realHome = installedPrograms(QStringLiteral("few"), 200);
    auto uninstallerLoad = [](const QString& home) {
        const Uninstaller::Places places{
            home + QStringLiteral("/config"), home,
            InstalledPrograms(home + QStringLiteral("/data"), home + QStringLiteral("/cache")), nullptr,
            QString()};
        Uninstaller::load({home + QStringLiteral("/Tessaly Quillon II/ST6UNST.LOG")}, places);
    };
    // At 1, 2 and 4 MB: linear, the time grows with the list and no faster.
    for (const int mb : {1, 2, 4}) {
        const QString hostileHome = installedPrograms(QStringLiteral("many%1").arg(mb), mb * kHostileChars);
        const QByteArray size = QByteArray::number(mb) + " MB";
        compare(
            "Uninstaller::load", [&] { uninstallerLoad(hostileHome); }, [&] { uninstallerLoad(realHome); }, 5,
            size.constData());
    }

    // Every reader of the site's pages on each hostile shape, beside the stored page repeated.
    QString stored;
    {
        QFile basic(QStringLiteral(TQ_FIXTURES "/pages/basic.html"));
        if (basic.open(QIODevice::ReadOnly)) stored = Cp1252::decode(basic.readAll());
    }
    const QString user = QStringLiteral("lampfan");
    const std::vector<PageReader> readers = {
        {"HtmlText::bodyText", [](const QString& p) { HtmlText::bodyText(p); }},
        {"HtmlDoc::render", [](const QString& p) { HtmlDoc::render(p); }},
        {"ParseHTML",
         [&](const QString& p) {
             // The head and the bid box each hold half of the page.
             const qsizetype half = p.size() / 2;
             ItemPlainText(p.left(half) + QStringLiteral(">Description<") +
                           QStringLiteral(">Your maximum bid:<") + p.mid(half));
         }},
        {"item page stats",
         [&](const QString& p) { ReadItemPage(p + QStringLiteral(">Description<"), locale); }},
        {"FindBidKey+PassKey",
         [&](const QString& p) {
             const QString page = QStringLiteral("MakeBid ") + p;
             ReadBidReview(page);
         }},
        {"GetValMinBid", [&](const QString& p) { GetValMinBid(p); }},
        {"refusalReason", [](const QString& p) { SiteReplies::refusalReason(p); }},
        {"isSignInPage", [](const QString& p) { SiteReplies::isSignInPage(p); }},
        {"ChkAdultLoginTitle", [&](const QString& p) { ChkAdultLoginTitle(ctx, p); }},
        {"GetAdultPassKey", [&](const QString& p) { GetAdultPassKey(user + p, user); }},
        {"Save_WebPage_Images",
         [&](const QString& p) {
             QString page = p;
             Save_WebPage_Images(page, dir.path(), none);
         }},
        {"time page", [&](const QString& p) { ClockSync::ReadTimePage(p, 0, clock.nowUtcMs()); }},
    };
    // The head and the bid box end at their markers; the title is looked for first; the sign-in
    // page is read only when it holds the form's fields.
    const QStringList itemMarkers = {QStringLiteral(">Description<"), QStringLiteral(">Location:<"),
                                     QStringLiteral(">Your maximum bid:<")};
    const QStringList titleMarkers = {QStringLiteral("<title>"), QStringLiteral("</title>")};
    const std::map<std::string, ReadsAsFar> readsAsFar = {
        {"ParseHTML", {itemMarkers, {}, {}}},
        {"item page stats", {itemMarkers + titleMarkers, {}, {}}},
        {"ChkAdultLoginTitle", {titleMarkers, {}, {}}},
        {"isSignInPage",
         {{},
          {QStringLiteral("userid"), QStringLiteral("pass"), QStringLiteral("<title")},
          QStringLiteral("<form><input name=userid><input name=pass>")}},
    };
    std::printf("\nEvery reader on hostile shapes, beside the stored item page repeated to the same size\n");
    std::printf("%-20s %-24s %4s  %-40s %-40s %-10s %s\n", "reader", "shape", "MB", "hostile ms",
                "stored page ms", "", "hostile / stored");
    const std::vector<Shape> shapes = hostileShapes();
    for (const PageReader& r : readers) {
        for (const Shape& shape : shapes) {
            double at1 = 0;
            for (const int mb : {1, 2, 4}) {
                const qsizetype size = qsizetype(mb) * 1024 * 1024;
                const QString hostile = shape.make(size);
                const auto far = readsAsFar.find(r.name);
                const QString real = far == readsAsFar.end()
                                         ? repeatTo(stored, size)
                                         : storedAsFar(repeatTo(stored, size), far->second, hostile);
                const Samples t = interleavedMs(
                    3, [&] { r.read(hostile); }, [&] { r.read(real); });
                const Spread a = Spread::of(t.a), b = Spread::of(t.b);
                if (mb == 1) at1 = a.median;
                const char* verdict =
                    mb == 1 ? (a.median <= 50.0 ? "ok" : "ABOVE 50 ms")
                            : (a.median <= std::max(at1, 1.0) * mb * 1.5 ? "linear" : "NOT LINEAR");
                // The aim: within twice the stored page of the same size (a reader that takes under
                // a millisecond on both is within it whatever the ratio).
                const double ratio = a.median / std::max(b.median, 1e-3);
                const char* aim = ratio <= 2.0 || a.median < 1.0 ? "within 2x" : "ABOVE 2x";
                std::printf("%-20s %-24s %4d  %s  %s  %-10s %5.1fx %s\n", r.name, shape.name, mb,
                            spreadText(a, 7, 1).c_str(), spreadText(b, 7, 1).c_str(), verdict, ratio, aim);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
