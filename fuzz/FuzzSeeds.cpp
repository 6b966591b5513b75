// Writes the targets' first inputs (the seeds) into the folder given: the tests' stored pages and
// files, and pages and files made as the local site and the programs make them. Run at build time.
#include "FuzzSupport.h"

#include "DaytimeServer.h"
#include "MockFeedback.h"
#include "MockModel.h"
#include "MockPages.h"
#include "Scenario.h"
#include "TestSigner.h"
#include "connection/SysHook.h"
#include "items/ItemListFormat.h"
#include "platform/Cp1252.h"
#include "platform/FileSettingsStore.h"
#include "platform/ReleaseBinding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Root of the seed tree, one subfolder per target. main() sets it before the first seed() call,
// which builds its paths from it.
QString out;

// A file that cannot be opened ends the process with status 1, so a missing fixture stops the run
// instead of becoming an empty seed.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz-seeds: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return f.readAll();
}

// One seed, named by its hash as libFuzzer names its own.
void seed(const QString& target, const QByteArray& bytes) {
    const QString dir = out + u'/' + target;
    // The result is not looked at here: a folder that could not be made shows up as a failed open
    // just below.
    QDir().mkpath(dir);
    QFile f(dir + u'/' +
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    // Equal bytes give an equal name, so a seed made twice for one target overwrites itself and is
    // kept once.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}
// Text is stored as UTF-8 whatever its source used, so a page decoded from Windows-1252 does not
// go back to its first bytes.
void seed(const QString& target, const QString& text) {
    seed(target, text.toUtf8());
}

// Full paths in name order, subfolders not searched. A folder that is missing or has no match
// gives an empty list and no error.
QStringList filesIn(const QString& folder, const QString& pattern) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
        files << folder + u'/' + name;
    return files;
}

// A fixture of hex bytes; "#" starts a comment.
QByteArray hexFixture(const QString& path) {
    QByteArray hex;
    // The lines are joined before decoding. "02 00 # count" adds "02 00 ", and fromHex() skips the
    // blanks, giving the two bytes 02 00.
    for (const QByteArray& line : readFile(path).split('\n'))
        hex += line.contains('#') ? line.left(line.indexOf('#')) : line;
    return QByteArray::fromHex(hex);
}

// The stored lists come first, then one list that the program's own encoder writes, so that seed
// follows the format when it changes.
void itemLists() {
    for (const QString& f : filesIn(QStringLiteral(TQ_FIXTURES "/itemlist"), QStringLiteral("*.hex")))
        seed(QStringLiteral("itemlist"), hexFixture(f));
    // Three records: one with nothing set but a short number, one with text, numbers and
    // characters beyond ASCII, and one nearly its twin.
    AuctionItemList items(3);
    items[0].ItemNum = QStringLiteral("2");
    items[1].ItemNum = QStringLiteral("3051000001");
    items[1].Title = QStringLiteral("Brass lamp \u20AC caf\u00E9");
    items[1].EndTime = QStringLiteral("Jun-01-24 18:30:00");
    items[1].Category = QStringLiteral("Lamps");
    items[1].BidLead = 7;
    items[1].AutoDial = 1;
    // A copy, so the third record differs from the second in its number and IntelliBid alone.
    items[2] = items[1];
    items[2].ItemNum = QStringLiteral("3051000002");
    items[2].IntelliBid = 2;
    seed(QStringLiteral("itemlist"), ItemListFormat::encode(items));
}

// Settings in two kinds: one file the store writes itself, then files spelled out by hand, with
// and without the lines that frame the store's own.
void settingsFiles() {
    // As the store writes names and values that need its escapes.
    {
        // The folder goes when this block ends, so the file has to be read into its seed before
        // the closing brace.
        QTemporaryDir dir;
        FileSettingsStore store(dir.path());
        store.setValue(QStringLiteral("Fuzz"), QStringLiteral(" [Odd] = ; # "), QStringLiteral("a=b"),
                       QStringLiteral(" two\r\nlines\tand \\ "));
        // This section and key differ from the next call's in case alone, and é against É puts
        // that difference outside ASCII too.
        store.setValue(QStringLiteral("Fuzz"), QStringLiteral("Users"), QStringLiteral("Caf\u00E9"),
                       QStringLiteral("\u20AC\x01\x7f"));
        store.setValue(QStringLiteral("Fuzz"), QStringLiteral("users"), QStringLiteral("CAF\u00C9"),
                       QStringLiteral("again"));
        for (int i = 0; i < 10; ++i)
            store.setValue(QStringLiteral("Fuzz"), QStringLiteral("Many"), QStringLiteral("Key%1").arg(i),
                           QString::number(i));
        seed(QStringLiteral("settings"), readFile(store.fileOf(QStringLiteral("Fuzz"))));
    }
    // The framing lines come from the store's constants, so these seeds keep the current wording
    // if it changes.
    const QString open = FileSettingsStore::kOpeningLine + u'\n',
                  close = FileSettingsStore::kClosingLine + u'\n';
    seed(QStringLiteral("settings"),
         open +
             QStringLiteral("[Users]\nupstart=9F2C\n\n[Settings]\nTimeSync=1\n"
                            "Last Category=Lamps\n\n[SiteHosts]\nItemPage=http://127.0.0.1:8080\n\n") +
             close);
    seed(QStringLiteral("settings"),
         open + QStringLiteral("[\\x20Odd\\=Name\\x20]\nkey\\;1=\\x20value with \\\\ and \\n\\x20\n") +
             close);
    // Neither framing line is here, and the section and key names come back in another case.
    seed(QStringLiteral("settings"),
         QStringLiteral(
             "; a hand-written file\n[Main]\nkey = value\n# comment\nKEY=again\n[main]\nother=1\n"));
    // Opens as the store's files do but stops inside a value, with no line end and no closing
    // line: a file cut short.
    seed(QStringLiteral("settings"), open + QStringLiteral("[Cut]\nkey=val"));
}

MockModel demoModel(qint64 now) {
    MockModel model;
    QString error;
    Scenario::load(model, readFile(QStringLiteral(TQ_SCENARIOS "/demo.json")), now, &error);
    return model;
}

// One page often serves several targets: the item and bid pages also go to the two HTML targets,
// there with a leading byte that sets the cut.
void pages() {
    // A fixed moment, 14 November 2023 22:13:20 UTC, handed to the model and the page makers
    // alike, so the build's own clock does not enter through it.
    const qint64 now = 1'700'000'000'000;
    const MockModel model = demoModel(now);
    QStringList itemPages;
    // Stored pages are decoded here because they share a list with the made ones, which are text
    // already; seed() then writes both as UTF-8.
    for (const QString& f : filesIn(QStringLiteral(TQ_FIXTURES "/pages"), QStringLiteral("*.html")) +
                                filesIn(QStringLiteral(TQ_FIXTURES "/pages/site"), QStringLiteral("*.html")))
        itemPages << Cp1252::decodeUtf8OrCp1252(readFile(f));
    for (const MockAuction& a : model.auctions())
        itemPages << MockPages::itemPage(model, a, now, QStringLiteral("upstart"));
    itemPages << MockPages::invalidItemPage(QStringLiteral("3051000001")) << MockPages::adultLoginPage()
              << MockPages::listingsPage(model, QStringLiteral("lampseller"), now, 3);
    for (const QString& page : itemPages) {
        seed(QStringLiteral("itempage"), page);
        // The fragments are cut at the middle.
        seed(QStringLiteral("htmltext"), QByteArray(1, char(0x80)) + page.toUtf8());
        seed(QStringLiteral("htmlprepass"), QByteArray(1, char(0x80)) + page.toUtf8());
    }

    // The shapes whose tags the renderer's pre-pass takes out, a little past the walk's depth bound.
    const QByteArray shapes[] = {"<b>x",
                                 "<KEY>",
                                 "<div>",
                                 "<div>a",
                                 "<td>c",
                                 "<div></b>",
                                 "<span><i></p>",
                                 QByteArray("a\0<\0b>", 6),
                                 "<a href=\"x>y\" class=q>z</a>",
                                 "<script><b></script>"};
    // Each shape is repeated 130 times, so "<b>x" becomes 520 bytes with 130 tags left open before
    // the last paragraph. The shape with NULs is built with its length, 6, since a plain literal
    // would end at the first NUL.
    for (const QByteArray& unit : shapes)
        seed(QStringLiteral("htmlprepass"), QByteArray(1, char(0x80)) + unit.repeated(130) + "<p>end</p>");

    QStringList bidPages{MockPages::signInPage(QStringLiteral("ru"), QStringLiteral("2")),
                         MockPages::signInPage(QStringLiteral("ru"), QStringLiteral("2"),
                                               QStringLiteral("Your password is wrong")),
                         MockPages::welcomePage(QStringLiteral("upstart")),
                         MockPages::matureConfirmPage(QStringLiteral("upstart"), QStringLiteral("K123")),
                         MockPages::matureVerifiedPage(),
                         MockPages::matureRefusedPage(),
                         MockPages::bidProblemPage(QStringLiteral("Bidding has ended for this item.")),
                         MockPages::notFoundPage()};
    // The loop stops after the first auction, as one set of bid pages is enough; a model without
    // auctions adds none.
    for (const MockAuction& a : model.auctions()) {
        bidPages << MockPages::reviewPage(a, QStringLiteral("upstart"), 2500, 1,
                                          {QStringLiteral("KEY123"), QStringLiteral("PASS9")})
                 << MockPages::bidTooLowPage(a, 1250)
                 << MockPages::bidConfirmationPage(model, a, QStringLiteral("upstart"));
        break;
    }
    for (const QString& page : bidPages) {
        seed(QStringLiteral("bidpages"), page);
        seed(QStringLiteral("htmltext"), QByteArray(1, char(0x80)) + page.toUtf8());
        seed(QStringLiteral("htmlprepass"), QByteArray(1, char(0x80)) + page.toUtf8());
    }
    // Stored bytes, not decoded first. The HTML targets already have this page from the pages/site
    // folder above.
    seed(QStringLiteral("bidpages"), readFile(QStringLiteral(TQ_FIXTURES "/pages/site/mature-refused.html")));

    // The second moment is 183 days later, 15 May 2024, so the two dates fall on either side of a
    // daylight saving change. LL keeps the product, 15,811,200,000 ms, from overflowing an int.
    for (const qint64 t : {now, now + 183LL * 24 * 3600 * 1000})
        seed(QStringLiteral("timepage"), MockPages::officialTimePage(t));
    // Nine seeds, three advances by three piece sizes. The daytime target takes 1 + byte % 64, so
    // the bytes 0, 7 and 63 cut the reply into pieces of 1, 8 and 64 bytes.
    for (const double adv : {0.0, 45.5, 99999.0})
        for (const char piece : {char(0), char(7), char(63)})
            seed(QStringLiteral("daytime"), QByteArray(1, piece) + DaytimeServer::line(now, adv));

    for (const QString& f : filesIn(QStringLiteral(TQ_FIXTURES "/feedback"), QStringLiteral("*.html")))
        seed(QStringLiteral("feedback"), readFile(f));
    // The quotes in the second name and the ampersand in its title are characters that HTML has to
    // escape.
    const QList<MockTransaction> list{{QStringLiteral("oldclocks"), QStringLiteral("3050999001"),
                                       QStringLiteral("880001"), QStringLiteral("Mantel clock")},
                                      {QStringLiteral("ann \"w\""), QStringLiteral("3050999002"),
                                       QStringLiteral("880002"), QStringLiteral("Tin & toy")}};
    seed(QStringLiteral("feedback"),
         MockFeedbackBook::transactionsPage(QStringLiteral("upstart"), list, QStringLiteral("P4SS")));
}

void updates() {
    const QString release = QStringLiteral(TQ_FIXTURES "/update-key/minisign-release");
    seed(QStringLiteral("updatedata"), readFile(release + QStringLiteral("/UpdateData.dat")));
    // Three lines of heading, a count, then a name and a target for each file: the count 3 stands
    // before three pairs, ten lines in all. A changed list needs its count changed with it.
    const QStringList lines{QStringLiteral("https://updates.example.net/<UPUEXE>"),
                            QStringLiteral("Fixes"),
                            QStringLiteral("Tesquil_120"),
                            QStringLiteral("3"),
                            QStringLiteral("Tesquil_120"),
                            QStringLiteral("\\Tesquil_120"),
                            QStringLiteral("Help-Getting Started.Htm"),
                            QStringLiteral("\\Help\\Getting Started.Htm"),
                            QStringLiteral("Sounds-Win.wav"),
                            QStringLiteral("\\Sounds\\Win.wav")};
    // Joined, so the last line has no line end. The descriptions below reuse the first three
    // lines, then give the count 1 and a single pair.
    seed(QStringLiteral("updatedata"), lines.join(QStringLiteral("\r\n")));
    // Targets a description must not reach: above the folder, through a link, the lock, absolute.
    for (const QString& target :
         {QStringLiteral("\\..\\elsewhere\\kept"), QStringLiteral("\\Linked\\kept"),
          QStringLiteral("\\Help\\kept"), QStringLiteral("\\tessaly-quillon.lock"),
          QStringLiteral("\\\\elsewhere\\kept"), QStringLiteral("\\Help\\..\\..\\elsewhere\\kept"),
          QStringLiteral("\\UpdateFile0.dat")})
        seed(QStringLiteral("updatedata"),
             (lines.mid(0, 3) + QStringList{QStringLiteral("1"), QStringLiteral("x"), target})
                 .join(QStringLiteral("\r\n")));

    // Two versions with a NUL between them, the first in turn equal, lower with a line end,
    // higher, lower and of two parts only. The NUL is added as a char because the string "\0"
    // would add nothing.
    for (const char* v : {"2.0.0.10", "2.0.0.09\r\n", "3.0.0.00", "1.5.2.10", "2.0"})
        seed(QStringLiteral("vernum"), QByteArray(v) + '\0' + "2.0.0.10");

    // The first byte tells the kinds of signature seed apart: 0 before a signature file, 1 before
    // a comment, a NUL and data, 2 before a public key file.
    const TestSigner signer = TestSigner::fixed();
    const QByteArray data("the payload of a release\n");
    // minisign marks a signature over the file's hash with "ED" and one over the file itself with
    // "Ed"; with three comments each, that makes six seeds.
    for (const QByteArray& algorithm : {QByteArray("ED"), QByteArray("Ed")})
        for (const QByteArray& comment :
             {QByteArray("file:Tesquil_120\tversion:2.0"), QByteArray("timestamp:1 file:test"),
              QByteArray("file:Tesquil_120\tversion:1.0")})
            seed(QStringLiteral("signatures"), '\0' + signer.sign(data, algorithm, comment));
    for (const QString& f :
         filesIn(release, QStringLiteral("*.minisig")) +
             filesIn(QStringLiteral(TQ_FIXTURES "/update-key/minisign-tool"), QStringLiteral("*.minisig")))
        seed(QStringLiteral("signatures"), '\0' + readFile(f));
    // The octal escape \1 ends at the "f". Written as \x1 it would take the "f" in as another hex
    // digit and lose the kind byte.
    seed(QStringLiteral("signatures"),
         QByteArray("\1file:Help/Getting Started.Htm\tversion:2.0.0.10") + '\0' + data);
    seed(QStringLiteral("signatures"), '\2' + readFile(QStringLiteral(TQ_FIXTURES "/update-key/test.pub")));
    seed(QStringLiteral("signatures"), '\2' + readFile(release + QStringLiteral("/maker.pub")));
}

void programFiles() {
    seed(QStringLiteral("setuplog"),
         QByteArray("Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\nFile: Help/Getting Started.Htm\n"
                    "File: Sounds/Win.wav\nFile: Help/Listed.htm\n"));
    // Differs from the log above in its CRLF line ends and in paths that climb out of the folder
    // with "..".
    seed(QStringLiteral("setuplog"),
         QByteArray("Title: \"Tessaly Quillon\"\r\nFile: ../elsewhere/Tesquil_120\r\nFile: "
                    "Help/../../elsewhere/Help/Listed.htm\r\n"));

    // Record 0 holds the number of events after it, here 2, which the connectmac target checks, so
    // an added event must raise it.
    QVector<MacroEvent> events{{2, 0, 0, 0, 0}, {0x200, 100, 200, 30, 0}, {0x100, 0x0D, 0, 15, 0}};
    seed(QStringLiteral("connectmac"), SysHook::MacroBytes(events));
    // Five bytes short at the end, so record 0 promises more than the bytes hold.
    seed(QStringLiteral("connectmac"), SysHook::MacroBytes(events).chopped(5));

    // The redirect scripts: flags (1 a post, 2 https, 4 nobody's), then each hop's status (0-4: 301,
    // 302, 303, 307, 308; 5: 200) and its header lines up to a NUL.
    const auto script = [](char flags, const QList<QPair<char, QByteArray>>& hops) {
        // A hop without headers is still closed by its NUL: {5, ""} becomes the two bytes 5 and 0.
        QByteArray bytes(1, flags);
        for (const auto& [status, headers] : hops)
            bytes += status + headers + '\0';
        return bytes;
    };
    seed(QStringLiteral("redirects"), script(0, {{0, "Location: /next\nSet-Cookie: s=1; Path=/"}, {5, ""}}));
    // Flags 3 are 1 + 2, a post over https: a 308 that stays on https, then a 302 that drops to
    // http after a Secure cookie was set.
    seed(QStringLiteral("redirects"),
         script(3, {{4, "Location: https://site.example/a\nSet-Cookie: k=2; Secure"},
                    {1, "Location: http://site.example/b"}}));
    // The first address has no scheme and takes the current one, but names another host; the
    // second leaves HTTP altogether.
    seed(QStringLiteral("redirects"),
         script(2, {{2, "Location: //other.example/x\nSet-Cookie: d=3; Domain=.example"},
                    {2, "Location: ftp://site.example/"}}));
    seed(QStringLiteral("redirects"), script(1, {{3, "Location: /again"}}));
    // The shapes a redirect must not pass: down to http, another scheme, a post kept, too many.
    seed(QStringLiteral("redirects"),
         script(2, {{1, "Location: http://site.example/plain\nSet-Cookie: t=4; Secure"}}));
    // A scheme is compared without regard to case, so this is the same step down to http, with the
    // port spelled out.
    seed(QStringLiteral("redirects"), script(2, {{0, "Location: HTTP://site.example:80/x"}}));
    seed(QStringLiteral("redirects"), script(0, {{1, "Location: javascript:alert(1)"}}));
    seed(QStringLiteral("redirects"), script(0, {{1, "Location: file:///etc/passwd"}}));
    // A 303 turns the post into a GET, while the 308 in the next seed asks for the post to be
    // repeated.
    seed(QStringLiteral("redirects"), script(1, {{2, "Location: /after-post\nSet-Cookie: p=5"}, {5, ""}}));
    seed(QStringLiteral("redirects"), script(1, {{4, "Location: /kept-post"}}));
    QList<QPair<char, QByteArray>> loop;
    // Twelve hops, their statuses cycling through 301, 302 and 303, each setting a cookie of its
    // own, n0 to n11. No 200 ends the chain.
    for (int i = 0; i < 12; ++i)
        loop.append({char(i % 3), "Location: /hop" + QByteArray::number(i) + "\nSet-Cookie: n" +
                                      QByteArray::number(i) + "=1"});
    seed(QStringLiteral("redirects"), script(0, loop));
}

} // namespace

// Exit status 2 means a wrong call, 1 a file that could not be read or written, 0 a full set of
// seeds.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds FOLDER\n");
        return 2;
    }
    out = QString::fromLocal8Bit(argv[1]);
    // Everything in the folder given is deleted first, whoever put it there, so seeds no longer
    // made do not linger.
    QDir(out).removeRecursively();
    itemLists();
    settingsFiles();
    pages();
    updates();
    programFiles();
    return 0;
}
