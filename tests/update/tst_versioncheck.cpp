// The version check against the local site's update folder: what "VerNum.dat" and the signed
// "UpdateData.dat" say decides between a status text with the "General" sound and the window.
#include "ProgramInfo.h"
#include "UpdateFixture.h"
#include "site/PageChannel.h"
#include "update/UpdateFolder.h"
#include "update/VersionCheck.h"

#include <QTest>

namespace {
const QString kNoUpdate = QStringLiteral("No Update is Required......");
const QString kDataError = QStringLiteral("Download Data Error!");
const QString kBusy = QStringLiteral("Busy, Download In Progress....");

struct Checked : UpdateFixture {
    Checked() {
        ls.t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Options"), QStringLiteral("Sound"),
                               QStringLiteral("0"));
    }
    int generalSounds() const {
        return int(ls.t.sound.played.count(ls.t.ctx.paths.soundsDir() + QStringLiteral("/General.wav")));
    }
};
} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void publishedVersion_data();
    void publishedVersion();
    void description_data();
    void description();
    void hostTest_data();
    void hostTest();
    void busyChannelReadsNothing();
    void secondCheckWhileReadingIsRefused();
    void noUpdateServerIsADataError();
    void stalledReadEndsAsADataError();
};

void TestVersionCheck::publishedVersion_data() {
    QTest::addColumn<QByteArray>("verNum"); // empty: no such file (404)
    QTest::addColumn<QString>("status");    // empty: the window opens, without text or sound
    QTest::newRow("the running version") << QByteArray("2.0.0.09") << kNoUpdate;
    // The line end is not part of the version: the running version again.
    QTest::newRow("the running version and a line end") << QByteArray("2.0.0.09\r\n") << kNoUpdate;
    QTest::newRow("older") << QByteArray("2.0.0.08") << kNoUpdate;
    // Each later field is larger (5, 2 and 10 against 0, 0 and 9), yet the first, 1 against 2,
    // decides.
    QTest::newRow("older by the first field") << QByteArray("1.5.2.10") << kNoUpdate;
    QTest::newRow("2.0") << QByteArray("2.0") << kNoUpdate;
    // Eight characters, so within the length taken: the letter is what makes it an error.
    QTest::newRow("not a version") << QByteArray("2.0.0.1x") << kDataError;
    QTest::newRow("newer patch") << QByteArray("2.0.0.10") << QString();
    QTest::newRow("newer by the third field") << QByteArray("2.0.1.00") << QString();
    QTest::newRow("next generation") << QByteArray("3.0.0.09") << QString();
    QTest::newRow("next generation, lower number") << QByteArray("3.0.0.00") << QString();
    // "2.0.0." is 6 characters, so 1000 makes 10, the longest taken; one more digit in the next
    // row turns a newer version into a data error.
    QTest::newRow("10 characters") << QByteArray("2.0.0.1000") << QString();
    QTest::newRow("11 characters") << QByteArray("2.0.0.10000") << kDataError;
    QTest::newRow("missing (404)") << QByteArray() << kDataError;
}

void TestVersionCheck::publishedVersion() {
    QFETCH(QByteArray, verNum);
    QFETCH(QString, status);
    Checked f;
    f.version = QString::fromLatin1(verNum);
    if (!verNum.isEmpty()) f.publish(QStringLiteral("VerNum.dat"), verNum);
    // Published in every row, also where VerNum.dat is missing, so that a data error there comes
    // from VerNum.dat and not from an absent description.
    f.publish(QStringLiteral("UpdateData.dat"), f.description({QStringLiteral("a.bin")}));
    Update::MnuTitleUpdateFile_Click(f.ctx());
    QCOMPARE(f.ls.t.status.text(), status);
    QCOMPARE(f.shown, status.isEmpty() ? 1 : 0);
    // The sound plays with sound effects off; the window comes without it.
    QCOMPARE(f.generalSounds(), status.isEmpty() ? 0 : 1);
    if (status.isEmpty()) {
        QCOMPARE(f.ctx().main.NewVersion, QString::fromLatin1(verNum));
        QCOMPARE(f.ctx().update.UpdateDataBytes, f.description({QStringLiteral("a.bin")}));
    }
    // Checked after every outcome, errors included: a flag left up would outlive the check.
    QVERIFY(!f.ctx().update.VersionCheckBusy);
}

void TestVersionCheck::description_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    // The names are also the switches description() reads, so a renamed row changes what is
    // published. "signed" is compared whole because "signed by another key" starts with it too;
    // both kinds of full download are matched by their start.
    for (const char* k : {"signed", "unsigned", "signed by another key", "changed after signing", "missing",
                          "another host", "count needs more lines", "one line", "full download, two lines",
                          "without the program", "full download without the program"})
        QTest::newRow(k) << QString::fromLatin1(k)
                         << (QByteArray(k) == "signed" || QByteArray(k).startsWith("full download"));
}

// Starts from a good description and spoils one thing for each refused kind. Changes to the text
// come before publish(), which signs it, so those rows are refused for what the text says; the
// changes made after it leave file and signature at odds.
void TestVersionCheck::description() {
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    Checked f;
    const bool full = kind.startsWith(QLatin1String("full"));
    // These rows move the first field to 3, and the window then opens on as little as a page line
    // and a text line, or without the program, which a patch must carry.
    if (full) f.version = QStringLiteral("3.0.0.10");
    f.publish(QStringLiteral("VerNum.dat"), f.version.toUtf8());
    QByteArray text = f.description({QStringLiteral("a.bin"), QStringLiteral("b.bin")});
    if (kind == QLatin1String("another host"))
        text.replace(f.ls.site.baseUrl().toUtf8(), "http://updates.example.net");
    // Cuts from the last line break on: "a\r\nb\r\nc" is 7 characters with that break at 4, so 3
    // are chopped and "a\r\nb" is left. The lines before it stay as they were, the number of files
    // among them.
    if (kind == QLatin1String("count needs more lines")) text.chop(text.size() - text.lastIndexOf("\r\n"));
    if (kind == QLatin1String("one line")) text = f.ls.site.baseUrl().toUtf8() + "/x";
    if (kind.endsWith(QLatin1String("without the program")))
        text = f.description({QStringLiteral("a.bin")}, QString(), QStringLiteral("Fixes."),
                             UpdateFixture::Program::Left);
    else if (full)
        text = f.ls.site.baseUrl().toUtf8() + "/full.html\r\nNew look.";
    if (kind != QLatin1String("missing"))
        f.publish(QStringLiteral("UpdateData.dat"), text, kind != "unsigned");
    // Must follow publish(), whose signature it overwrites. Text, file name and version are the
    // same, so the key is the one difference.
    if (kind == QLatin1String("signed by another key"))
        QVERIFY(f.write(f.folder.filePath(QStringLiteral("UpdateData.dat.minisig")),
                        TestSigner().signFor(text, QStringLiteral("UpdateData.dat"), f.version)));
    if (kind == QLatin1String("changed after signing"))
        QVERIFY(f.write(f.folder.filePath(QStringLiteral("UpdateData.dat")), text + "\r\nextra.bin"));
    Update::MnuTitleUpdateFile_Click(f.ctx());
    QCOMPARE(f.shown, opens ? 1 : 0);
    QCOMPARE(f.ls.t.status.text(), opens ? QString() : kDataError);
    QCOMPARE(f.generalSounds(), opens ? 0 : 1);
    // A patch that does not carry the program is no update, and the box says why.
    if (kind == QLatin1String("without the program")) {
        QCOMPARE(f.ls.t.dialogs.messages.size(), 1);
        QCOMPARE(f.ls.t.dialogs.messages[0].text,
                 QStringLiteral("\"UpdateData.dat\" was refused. None of its files is \"Tesquil_120\", so "
                                "it would not update the program."));
    }
}

void TestVersionCheck::hostTest_data() {
    QTest::addColumn<QString>("line0");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("http, path") << "http://updates.example.net/get.html" << true;
    QTest::newRow("https, path") << "https://updates.example.net/get.html" << true;
    QTest::newRow("host alone") << "http://updates.example.net" << true;
    QTest::newRow("port") << "http://updates.example.net:8080/get.html" << true;
    QTest::newRow("port, end") << "https://updates.example.net:443" << true;
    QTest::newRow("mark after the path") << "http://updates.example.net/get.html<UPUEXE>" << true;
    // The host must end where the server's name ends; a plain prefix comparison would take this
    // one.
    QTest::newRow("longer host") << "http://updates.example.net.evil.org/get.html" << false;
    QTest::newRow("user info") << "http://updates.example.net:x@evil.org/" << false;
    QTest::newRow("at sign") << "http://updates.example.net@evil.org/" << false;
    QTest::newRow("other 7-character scheme") << "file://updates.example.net/get.html" << false;
    QTest::newRow("no scheme") << "xxxxxxxupdates.example.net/get.html" << false;
    QTest::newRow("ftp") << "ftp://updates.example.net/get.html" << false;
    QTest::newRow("prefix of the host") << "http://updates.example.ne/get.html" << false;
    QTest::newRow("empty") << "" << false;
}

void TestVersionCheck::hostTest() {
    QFETCH(QString, line0);
    QFETCH(bool, accepted);
    QCOMPARE(UpdateFolder::onUpdateServer(line0, QStringLiteral("https://updates.example.net")), accepted);
    // With no server set nothing matches, not even the empty line, which equals the empty address.
    QVERIFY(!UpdateFolder::onUpdateServer(line0, QString()));
}

void TestVersionCheck::busyChannelReadsNothing() {
    for (int which = 0; which < 2; ++which) {
        Checked f;
        f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
        // Declared after f, so a lease is given back before the fixture it was taken from goes.
        // The first pass holds a Lease, the second a RunLease; either must be enough to refuse the
        // check.
        std::optional<PageChannel::Lease> lease;
        std::optional<PageChannel::RunLease> run;
        if (which == 0)
            lease.emplace(f.ctx());
        else
            run.emplace(f.ctx());
        Update::MnuTitleUpdateFile_Click(f.ctx());
        QCOMPARE(f.ls.t.status.text(), kBusy);
        QCOMPARE(f.generalSounds(), 0);
        QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
    }
}

void TestVersionCheck::secondCheckWhileReadingIsRefused() {
    Checked f;
    f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
    f.publish(QStringLiteral("UpdateData.dat"), f.description({}));
    // The read waits processing events: a check started meanwhile (a menu click, the tick)
    // is refused and the first goes on.
    bool nested = false;
    QObject::connect(&f.ls.site, &MockSite::requestArrived, &f.ls.site, [&] {
        // The first check's later requests arrive here too; without this each would start another
        // check.
        if (nested) return;
        nested = true;
        Update::MnuTitleUpdateFile_Click(f.ctx());
    });
    Update::MnuTitleUpdateFile_Click(f.ctx());
    // Without this the test could pass with no second check ever started.
    QVERIFY(nested);
    QVERIFY(f.ls.statusTexts.contains(kBusy));
    QCOMPARE(f.shown, 1);
    // VerNum.dat and UpdateData.dat with their signatures.
    QCOMPARE(f.ls.site.requests(MockPage::Update).size(), 4);
}

void TestVersionCheck::noUpdateServerIsADataError() {
    Checked f;
    SiteHosts::setAddress(f.ctx(), SiteHost::UpdateServer, QString());
    Update::MnuTitleUpdateFile_Click(f.ctx());
    QCOMPARE(f.ls.t.status.text(), kDataError);
    // The log of the whole site, not just the update page: an empty address must stop the check
    // before it asks for anything.
    QVERIFY(f.ls.site.requestLog().isEmpty());
}

void TestVersionCheck::stalledReadEndsAsADataError() {
    Checked f;
    f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
    QString error;
    QVERIFY2(f.ls.site.setFaultRule(QStringLiteral("update=stall"), &error), qPrintable(error));
    // Returns only once the stalled read is given up, so the results can be compared at once.
    // UpdateData.dat is not published, as the check does not get past its first read.
    Update::MnuTitleUpdateFile_Click(f.ctx());
    QCOMPARE(f.ls.t.status.text(), kDataError);
    QVERIFY(!f.ctx().update.VersionCheckBusy);
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
