/*
 * Runs the tq script from the source tree as a child process with arguments it must refuse, and
 * reads its exit code and output. One table varies the key files, the other the download page,
 * there with keys and a server address that pass, so that the page is what is left to refuse. The
 * expected texts rest on the order of the script's checks: the keys come first, then the update
 * server's address. Each row starts its own process, so none depends on another.
 */
#include "UpdateFolder.h"

#include <QProcess>

// ./tq release refuses keys it cannot sign a release with, before it builds anything.
class TestRelease : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesKeys_data();
    void refusesKeys();
    void refusesADownloadPageElsewhere_data();
    void refusesADownloadPageElsewhere();
};

void TestRelease::refusesKeys_data() {
    QTest::addColumn<QString>("secretKey");
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<QString>("said");
    const QString fixtures = QStringLiteral(TQ_FIXTURES "/update-key/");
    const QString secret = fixtures + "minisign-tool/payload"; // any file: it is not read before the checks
    // No public key is named either, yet the secret key is what is reported: it is looked for
    // first.
    QTest::newRow("no secret key") << "/nonexistent/minisign.key"
                                   << ""
                                   << "no secret key at /nonexistent/minisign.key";
    QTest::newRow("no public key") << secret << "/nonexistent/minisign.pub"
                                   << "no public key at /nonexistent/minisign.pub";
    QTest::newRow("not a public key") << secret << fixtures + "minisign-tool/payload.ED.minisig"
                                      << "is not a minisign public key";
    QTest::newRow("the tests' key") << secret << fixtures + "test.pub"
                                    << "is the tests' key";
    // A key that is not the tests': the update server is asked for next.
    QTest::newRow("no update server") << secret << fixtures + "minisign-release/maker.pub"
                                      << "give the update server's address with -u";
}

void TestRelease::refusesKeys() {
    QFETCH(QString, secretKey);
    QFETCH(QString, publicKey);
    QFETCH(QString, said);
    QStringList args{"release", "-s", secretKey};
    // An empty column leaves -p out altogether instead of passing an empty path.
    if (!publicKey.isEmpty()) args << "-p" << publicKey;
    QProcess release;
    // One stream to search, whether the script writes its refusal to standard output or to
    // standard error.
    release.setProcessChannelMode(QProcess::MergedChannels);
    release.start(QStringLiteral(TQ_SOURCE_DIR "/tq"), args);
    QVERIFY(release.waitForFinished(60000));
    const QByteArray out = release.readAll();
    QCOMPARE(release.exitCode(), 2);
    QVERIFY2(out.contains(said.toUtf8()), out.constData());
    // These words would show that the build had begun before the refusal.
    QVERIFY2(!out.contains("Installing") && !out.contains("Building"), out.constData());
}

// The full download's page goes into line 0, which the programs take only on the update server:
// a page elsewhere is refused before anything is built.
void TestRelease::refusesADownloadPageElsewhere_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("said");
    // Names the host given with -u in refusesADownloadPageElsewhere(); the two must change
    // together.
    const QString elsewhere = QStringLiteral("is not on the update server updates.example.net");
    const QString noAddress = QStringLiteral("give the download page as an address");
    QTest::newRow("another host") << "https://downloads.example.org/get.html"
                                  << "the download page https://downloads.example.org/get.html " + elsewhere;
    QTest::newRow("a longer host") << "http://updates.example.net.example.org/get.html" << elsewhere;
    QTest::newRow("a shorter host") << "http://example.net/get.html" << elsewhere;
    // What stands before the @ is user info, so the host is example.org; the page is refused as no
    // address at all, not as one elsewhere.
    QTest::newRow("user info naming the server") << "http://updates.example.net@example.org/" << noAddress;
    QTest::newRow("no scheme") << "updates.example.net/get.html" << noAddress;
    QTest::newRow("another scheme") << "ftp://updates.example.net/get.html" << noAddress;
    QTest::newRow("a line end") << "http://updates.example.net/get.html\r\nnotes" << noAddress;
}

void TestRelease::refusesADownloadPageElsewhere() {
    QFETCH(QString, page);
    QFETCH(QString, said);
    const QString fixtures = QStringLiteral(TQ_FIXTURES "/update-key/");
    QProcess release;
    release.setProcessChannelMode(QProcess::MergedChannels);
    release.start(QStringLiteral(TQ_SOURCE_DIR "/tq"),
                  {"release", "-s", fixtures + "minisign-tool/payload", "-p",
                   fixtures + "minisign-release/maker.pub", "-u", "https://updates.example.net", "-d", page});
    QVERIFY(release.waitForFinished(60000));
    const QByteArray out = release.readAll();
    QCOMPARE(release.exitCode(), 2);
    QVERIFY2(out.contains(said.toUtf8()), out.constData());
    QVERIFY2(!out.contains("Installing") && !out.contains("Building"), out.constData());
}

QTEST_MAIN(TestRelease)
#include "tst_release.moc"
