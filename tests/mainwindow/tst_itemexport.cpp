/*
 * Checks how a saved auction page is exported into a folder of its own, from the relinking of its
 * images up to the whole menu command. The relinking is tried alone with a downloader that only
 * records, without a network. The command runs on a Fixture, with 0 for the page alone and 1 for
 * the page with its images, which are then fetched from a local server. A test saves the page and
 * queues the folder's name before the call, as the command has finished by the time it returns;
 * the files and the status line then show the result.
 */
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "mainwindow/ItemExport.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison tells it apart from an
// empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY marks the test as failed but returns from this function only. The file is
// closed when f goes out of scope, so the bytes can be read back once the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Stores a small body for every address and records what was asked.
struct RecordingDownloader {
    // The two lists run in step: the same index in both belongs to the same download.
    QStringList urls;
    QStringList targets;
    // The returned function holds a pointer to this recorder, which must therefore outlive it.
    // Returning false when the target cannot be opened reports a failed download to the caller.
    ImageDownloader fn() {
        return [this](const QString& url, const QString& target) {
            urls << url;
            targets << target;
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write("GIF89a");
            return true;
        };
    }
};

// Every byte from 0x80 to 0xFF, so a copy that is not byte for byte shows.
QByteArray highBytes() {
    // These 128 bytes do not form valid UTF-8, so decoding and encoding them again as UTF-8 would
    // change them.
    QByteArray b;
    for (int c = 0x80; c <= 0xFF; ++c)
        b.append(char(c));
    return b;
}

// Meets the conditions the command needs before it does anything: a row in the grid and a number
// in the box. The saved page is left to each test, so that its absence can be tested too.
struct Fixture {
    Fixture() {
        QDir().mkpath(t.ctx.paths.savedItemsDir());
        t.ctx.items.GridCount = 1;
        t.ctx.main.ItemNumBox.setText(QStringLiteral("4711"));
        exports = t.dir.path() + QStringLiteral("/Exports");
        QDir().mkpath(exports);
    }
    void savePage(const QByteArray& bytes) {
        writeFile(t.ctx.paths.savedItemsDir() + QStringLiteral("/4711.html"), bytes);
    }
    TestContext t;
    QString exports;
};

} // namespace

class TestItemExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imagesAreFetchedOnceAndRelinked() {
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/have.jpg"), "old");
        // Relinked are full "http" addresses of gif, jpg and jpeg images, whether in double
        // quotes, single quotes or none. Left alone are an upper-case "HTTP", relative paths, a
        // png, a name that merely begins with "http" and an address in escaped quotes.
        QString page = QStringLiteral(
            "<img src=\"http://h/x/a.GIF\"> <img SRC=\"http://h/x/a.GIF\"> <img src='http://h/y/b.jpeg'>\r\n"
            "<img src=\"HTTP://h/c.gif\"> <img src=\"/rel/e.gif\"> <img src=\"img/f.jpg\">\r\n"
            "<img src=http://h/z/d.gif  > <img src=\"http://h/p.png\"> <img src=\"http://h/q/have.jpg\">\r\n"
            "<img src=\"httpnoslash.gif\"> <img src=\\\"http://h/w/g.gif\\\">\r\n");
        RecordingDownloader d;
        const QString result = Save_WebPage_Images(page, dir.path(), d.fn());
        // The page is changed in place and also returned, so both must be equal.
        QCOMPARE(result, page);
        // Three downloads for five relinked tags: a.GIF stands twice but is fetched once, and
        // have.jpg is already in the folder, so it is relinked without a fetch and keeps its old
        // bytes.
        QCOMPARE(d.urls, (QStringList{"http://h/x/a.GIF", "http://h/y/b.jpeg", "http://h/z/d.gif"}));
        QCOMPARE(d.targets.at(0), dir.path() + QStringLiteral("/a.GIF"));
        QCOMPARE(page, QStringLiteral(
                           "<img src=\"a.GIF\"> <img SRC=\"a.GIF\"> <img src='b.jpeg'>\r\n"
                           "<img src=\"HTTP://h/c.gif\"> <img src=\"/rel/e.gif\"> <img src=\"img/f.jpg\">\r\n"
                           "<img src=d.gif  > <img src=\"http://h/p.png\"> <img src=\"have.jpg\">\r\n"
                           "<img src=\"httpnoslash.gif\"> <img src=\\\"http://h/w/g.gif\\\">\r\n"));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/have.jpg")), QByteArray("old"));
    }

    void anImageRepeatedThreeTimesLeavesLaterImagesHandled() {
        QTemporaryDir dir;
        // This address has 51 characters and becomes "r.gif" with 5, so three replacements shorten
        // the page by 138. A search position kept from the longer text would no longer fit and
        // could run past s.jpg and t.gif.
        const QString longAddress = QStringLiteral("http://images.example.com/a/very/long/path/to/r.gif");
        QString page;
        for (int i = 0; i < 3; ++i)
            page += QStringLiteral("<p><img src=\"") + longAddress + QStringLiteral("\"></p>");
        page += QStringLiteral("<img src=\"http://h/s.jpg\"><img src=\"http://h/t.gif\">");
        RecordingDownloader d;
        Save_WebPage_Images(page, dir.path(), d.fn());
        QCOMPARE(d.urls, (QStringList{longAddress, "http://h/s.jpg", "http://h/t.gif"}));
        QCOMPARE(page, QStringLiteral(
                           "<p><img src=\"r.gif\"></p><p><img src=\"r.gif\"></p><p><img src=\"r.gif\"></p>"
                           "<img src=\"s.jpg\"><img src=\"t.gif\">"));
    }

    // The name must match in case as well, and only the gif, jpg and jpeg kinds count: c.png is
    // not found although the file is there.
    void aLocalNameIsSoughtExactly_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "a.gif"
                              << "a.gif" << true;
        QTest::newRow("upper-case extension") << "a.GIF"
                                              << "a.GIF" << true;
        QTest::newRow("jpeg") << "b.jpeg"
                              << "b.jpeg" << true;
        QTest::newRow("other case") << "A.gif"
                                    << "a.gif" << false;
        QTest::newRow("not an image pattern") << "c.png"
                                              << "c.png" << false;
        QTest::newRow("missing") << "x.gif"
                                 << "y.gif" << false;
    }
    void aLocalNameIsSoughtExactly() {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QTemporaryDir dir;
        writeFile(dir.path() + u'/' + file, "x");
        QCOMPARE(ChkArcImages(dir.path(), name), found);
    }

    void textOnlyIsTheSavedPageByteForByte_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("page");
        QTest::newRow("Item 5") << "Item 5"
                                << "Item 5/Item 5.html";
        // The ".html" is added even to a name that already ends in it, so the folder "Item 5.html"
        // holds "Item 5.html.html".
        QTest::newRow("Item 5.html") << "Item 5.html"
                                     << "Item 5.html/Item 5.html.html";
    }
    void textOnlyIsTheSavedPageByteForByte() {
        QFETCH(QString, chosen);
        QFETCH(QString, page);
        Fixture f;
        // The high bytes show any change of encoding, and the image link shows that the export
        // without images leaves addresses as they are.
        const QByteArray saved = "<html>" + highBytes() + "<img src=\"http://h/a.gif\"></html>";
        f.savePage(saved);
        f.t.dialogs.files << f.exports + u'/' + chosen;
        QStringList statuses;
        QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& s) { statuses << s; });
        MnuSubExport_Click(f.t.ctx, 0);
        // The recorded request holds the dialog's title, its file types and the suggested name,
        // which is the item's number.
        QCOMPARE(
            f.t.dialogs.saveRequests.at(0),
            (QStringList{"Export Auction Item", "All Files (*.*)|*.*|Web Page (*.html)|*.html", "4711"}));
        QCOMPARE(statuses, (QStringList{"Exporting Auction Item 4711", "Item Export Complete...."}));
        QCOMPARE(readFile(f.exports + u'/' + page), saved);
        // The page is the only file in the folder, so no image was stored beside it.
        QCOMPARE(QDir(f.exports + u'/' + chosen).entryList(QDir::Files),
                 QStringList{QFileInfo(page).fileName()});
    }

    void withImagesThePageIsRelinkedWithAFinalLineEnd() {
        Fixture f;
        NetworkSession session;
        f.t.ctx.ports.network = &session;
        TinyHttpServer server;
        TinyHttpServer::Reply gif;
        gif.body = "GIF89a-bytes";
        server.route("/pics/a.gif", gif);
        // The saved page has no line end, so the "\r\n" expected in the export comes from the
        // export itself. The address is taken from the running server.
        const QByteArray saved = "<html>" + highBytes() + "<img src=\"" +
                                 server.url(QStringLiteral("/pics/a.gif")).toLatin1() + "\"></html>";
        f.savePage(saved);
        f.t.dialogs.files << f.exports + QStringLiteral("/Item 5");
        QStringList statuses;
        QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& s) { statuses << s; });
        MnuSubExport_Click(f.t.ctx, 1);
        QCOMPARE(statuses, (QStringList{"Exporting Auction Item 4711", "Downloading Images for Export....",
                                        "Item Export Complete...."}));
        // The one image was fetched from its address into the export's folder.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].target, QByteArray("/pics/a.gif"));
        QCOMPARE(readFile(f.exports + QStringLiteral("/Item 5/a.gif")), QByteArray("GIF89a-bytes"));
        // Apart from the shortened link and the added line end, the page matches the saved one,
        // high bytes included.
        QCOMPARE(readFile(f.exports + QStringLiteral("/Item 5/Item 5.html")),
                 QByteArray("<html>" + highBytes() + "<img src=\"a.gif\"></html>\r\n"));
    }

    void anExistingFolderIsUsed() {
        Fixture f;
        f.savePage("new page");
        QVERIFY(QDir().mkpath(f.exports + QStringLiteral("/Item 5")));
        // The old page has the same name as the new one, so this also shows that it is replaced
        // and not added to.
        writeFile(f.exports + QStringLiteral("/Item 5/Item 5.html"), "old page");
        f.t.dialogs.files << f.exports + QStringLiteral("/Item 5");
        MnuSubExport_Click(f.t.ctx, 0);
        QCOMPARE(f.t.status.text(), QStringLiteral("Item Export Complete...."));
        QCOMPARE(readFile(f.exports + QStringLiteral("/Item 5/Item 5.html")), QByteArray("new page"));
    }

    void noItemFoundBeforeTheDialog_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("pageSaved");
        // For the first two rows 4711.html does exist, so the refusal can only come from the text
        // in the box. A path such as "../4711" must not be taken as an item number.
        QTest::newRow("not digits") << "47 11" << true;
        QTest::newRow("a path") << "../4711" << true;
        QTest::newRow("no saved page") << "4711" << false;
    }
    void noItemFoundBeforeTheDialog() {
        QFETCH(QString, box);
        QFETCH(bool, pageSaved);
        Fixture f;
        if (pageSaved) f.savePage("page");
        f.t.ctx.main.ItemNumBox.setText(box);
        // A folder is queued although no dialog should ask for it: if one did, the export could go
        // ahead and the folder check below would show it.
        f.t.dialogs.files << f.exports + QStringLiteral("/Item 5");
        MnuSubExport_Click(f.t.ctx, 1);
        QCOMPARE(f.t.status.text(), QStringLiteral("No Item Found...."));
        QVERIFY(f.t.dialogs.saveRequests.isEmpty());
        QVERIFY(QDir(f.exports).isEmpty());
    }

    // An empty box or a grid without rows ends the command silently. The status line stays empty,
    // unlike the "No Item Found...." given for a wrong number.
    void nothingHappens_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty box") << "" << 1;
        QTest::newRow("no rows") << "4711" << 0;
    }
    void nothingHappens() {
        QFETCH(QString, box);
        QFETCH(int, rows);
        Fixture f;
        f.savePage("page");
        f.t.ctx.main.ItemNumBox.setText(box);
        f.t.ctx.items.GridCount = qint16(rows);
        MnuSubExport_Click(f.t.ctx, 0);
        QCOMPARE(f.t.status.text(), QString());
        QVERIFY(f.t.dialogs.saveRequests.isEmpty());
    }

    void cancelCreatesNothing() {
        Fixture f;
        f.savePage("page");
        // No name was queued for the dialog, which counts as the user pressing Cancel.
        MnuSubExport_Click(f.t.ctx, 0);
        QCOMPARE(f.t.status.text(), QStringLiteral("Export Failed....Cancel was selected."));
        QVERIFY(QDir(f.exports).isEmpty());
    }

    void aFileInPlaceOfTheFolderFails() {
        Fixture f;
        f.savePage("page");
        // A plain file already has the name of the folder to be made. The export has to fail and
        // leave that file's content alone.
        writeFile(f.exports + QStringLiteral("/Item 5"), "a file");
        f.t.dialogs.files << f.exports + QStringLiteral("/Item 5");
        MnuSubExport_Click(f.t.ctx, 0);
        QVERIFY2(f.t.status.text().startsWith(QStringLiteral("Export Failed....")),
                 qPrintable(f.t.status.text()));
        QCOMPARE(readFile(f.exports + QStringLiteral("/Item 5")), QByteArray("a file"));
    }

    void busyRefusals() {
        Fixture f;
        NetworkSession session;
        f.t.ctx.ports.network = &session;
        TinyHttpServer server;
        f.savePage("<img src=\"" + server.url(QStringLiteral("/a.gif")).toLatin1() + "\">");
        // Holding the lease makes the page channel look taken by another download. The optional
        // allows it to be given back in the middle of the test, by reset().
        std::optional<PageChannel::Lease> lease(std::in_place, f.t.ctx);
        MnuSubExport_Click(f.t.ctx, 1);
        QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
        lease.reset();

        // A second export while the first downloads is refused; the first goes on.
        f.t.dialogs.files << f.exports + QStringLiteral("/First") << f.exports + QStringLiteral("/Second");
        // A second export asked for while the image is on its way.
        QString nested;
        // The server runs this handler while the first export waits for its image. The status is
        // copied at once, because the first export overwrites it when it completes.
        server.route("/a.gif", [&](const TinyHttpServer::Request&) {
            MnuSubExport_Click(f.t.ctx, 1);
            nested = f.t.ctx.MsgLab().text();
            TinyHttpServer::Reply gif;
            gif.body = "GIF89a";
            return gif;
        });
        MnuSubExport_Click(f.t.ctx, 1);
        QCOMPARE(nested, QStringLiteral("Busy, Download In Progress...."));
        QCOMPARE(f.t.status.text(), QStringLiteral("Item Export Complete...."));
        // Had the nested call reached the dialog, it would have taken the second queued name and
        // made this folder.
        QVERIFY(!QFile::exists(f.exports + QStringLiteral("/Second")));
        // The busy mark has to be cleared at the end, or later exports would be refused.
        QVERIFY(!f.t.ctx.main.ItemExportBusy);
    }

    void theChannelDownloaderStoresOnlyWholeReplies() {
        TestContext t;
        NetworkSession session;
        t.ctx.ports.network = &session;
        TinyHttpServer server;
        TinyHttpServer::Reply gif;
        gif.body = "GIF89a-bytes";
        server.route("/a.gif", gif);
        TinyHttpServer::Reply missing;
        // The 404 reply carries a body on purpose: the downloader must return false and store
        // nothing, so that an error text never ends up under an image's name.
        missing.status = 404;
        missing.body = "not here";
        server.route("/gone.gif", missing);
        const ImageDownloader download = channelImageDownloader(t.ctx);
        const QString a = t.dir.path() + QStringLiteral("/a.gif");
        const QString gone = t.dir.path() + QStringLiteral("/gone.gif");
        QVERIFY(download(server.url(QStringLiteral("/a.gif")), a));
        QCOMPARE(readFile(a), QByteArray("GIF89a-bytes"));
        QVERIFY(!download(server.url(QStringLiteral("/gone.gif")), gone));
        QVERIFY(!QFile::exists(gone));
    }
};

// No widgets are used here, so a core application is enough; it still provides the event loop the
// network needs.
QTEST_GUILESS_MAIN(TestItemExport)
#include "tst_itemexport.moc"
