// The download window's logic against the local site: what it offers, how it stores and checks
// each payload file, how every failure ends, and the hand-over to the updater.
#include "TinyHttpServer.h"
#include "UpdateFixture.h"
#include "update/DownLoader.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The failure text of the window. Loaded answers exactly this string with a Cancel, and the tests
// look for it to tell a failed update from a cancelled or finished one, so it must match the
// window's wording to the letter.
const QString kUpdateError = QStringLiteral("Update Error! Update Cancelled!");
const QString kCompleted = QStringLiteral("Download completed! Program will now exit and restart.");

// Fills size bytes with seed plus (i * 31) % 97, so for 'a' the bytes start 97, 128, 159, 190,
// 124. The pattern repeats after 97 bytes, and another seed differs from the first byte on, which
// shows up files that were swapped or mixed. The product stays inside an int for the largest size
// used here: 32 MiB gives about 1.04 billion.
QByteArray payload(int size, char seed = 'a') {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + (i * 31) % 97);
    return b;
}

// The fixture with a download window on top, a spy on its unload requests and a count of the
// quits. A test fills the update folder first, then calls load(), then clicks.
struct Loaded : UpdateFixture {
    Loaded() {
        // The text changes while the window is still inside its failure path, so the click is
        // queued with a zero timer and runs from the event loop. The loader is looked up when the
        // timer fires, since this connection is made before load() creates one.
        QObject::connect(&ls.t.status, &StatusLine::changed, &ls.t.status, [this](const QString& text) {
            // The user answers the failure path with Cancel.
            if (text == kUpdateError && cancelOnError)
                QTimer::singleShot(0, &ls.t.status, [this] { loader->CancelDL_Click(); });
        });
        ls.t.mainWindow.onQuit = [this] { ++quits; };
    }
    // The context must hold the new version and description before the window is built, and the
    // spy is attached before Form_Load so that an unload requested during loading would be counted
    // too.
    DownLoader& load(const QString& version, const QByteArray& description) {
        loaded(version, description);
        loader = std::make_unique<DownLoader>(ctx());
        unloads = std::make_unique<QSignalSpy>(loader.get(), &DownLoader::unloadRequested);
        loader->Form_Load();
        return *loader;
    }
    bool ran() {
        // Started detached: it writes its mark in its own time.
        return QTest::qWaitFor([this] { return markWritten(ranMarker()); }, 10'000);
    }
    // A witness started now, as the program starts its updater: once the witness's mark is whole,
    // an updater the program had started before would have written its own.
    bool updaterNeverRan() {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("witness"));
        // A witness that can't be written, made executable or started gives false, so a broken
        // setup fails the test instead of passing as proof that no updater ran. The same holds
        // below when its mark doesn't come within ten seconds.
        if (!write(script, standIn("witness")) ||
            !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            !QProcess::startDetached(script, {}, dir.path()))
            return false;
        const QString mark = dir.filePath(QStringLiteral("swapstep-ran"));
        if (!QTest::qWaitFor([&] { return markWritten(mark); }, 10'000)) return false;
        return !QFile::exists(ranMarker());
    }
    // A file that can't be opened reads as "<missing>", which keeps it apart from an empty file
    // when a comparison fails.
    QByteArray read(const QString& name) const {
        QFile f(programFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Declared before the spy, so it is destroyed after it. Both go before the base's site and
    // context, which the window was built on.
    std::unique_ptr<DownLoader> loader;
    std::unique_ptr<QSignalSpy> unloads;
    bool cancelOnError = true;
    int quits = 0;
};
} // namespace

// Each test builds its own Loaded, so folders, keys, requests and recorded dialogs don't carry
// over from one row or test to the next. A slot ending in _data feeds its rows to the slot of the
// same name.
class TestDownLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadTexts_data();
    void loadTexts();
    void fullDownloadOpensThePageNotRaised();
    void fullDownloadOpensLineZeroWithoutTheMark_data();
    void fullDownloadOpensLineZeroWithoutTheMark();
    void patchWithoutTheProgramIsRefused();
    void payloadStoredWholeAndHandedOver();
    void failedPayload_data();
    void failedPayload();
    void cancelBeforeUpdate();
    void cancelBetweenChunksStoresNoMore();
    void fetchedUpdater_data();
    void fetchedUpdater();
    void largeUpdaterStreamsToItsFileAndIsRefusedFromIt();
    void updaterThatWillNotStart_data();
    void updaterThatWillNotStart();
    void handOverWaitsWhileABidIsPending();
};

// The two kinds of update treat empty notes differently. A patch keeps the blank lines around
// them, giving four line ends in a row, while a full download drops the notes paragraph together
// with its blank line.
void TestDownLoader::loadTexts_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("full");
    QTest::newRow("patch")
        << "2.0.0.10"
        << "Fixes the clock."
        << "Update Version 2.0.0.10\r\n\r\nFixes the clock.\r\n\r\nClick Update to Begin the Download."
        << false;
    QTest::newRow("patch, no notes")
        << "2.0.0.10"
        << ""
        << "Update Version 2.0.0.10\r\n\r\n\r\n\r\nClick Update to Begin the Download." << false;
    QTest::newRow("full")
        << "3.0.0.10"
        << "New look."
        << "Update Version 3.0.0.10\r\n\r\nYour current version requires a full download to "
           "update to this version.\r\n\r\nNew look.\r\n\r\nClick Update to go to the download site."
        << true;
    QTest::newRow("full, no notes") << "3.0.0.10"
                                    << ""
                                    << "Update Version 3.0.0.10\r\n\r\nYour current version requires a full "
                                       "download to update to this version.\r\n\r\nClick Update to go to the "
                                       "download site."
                                    << true;
}

void TestDownLoader::loadTexts() {
    QFETCH(QString, version);
    QFETCH(QString, notes);
    QFETCH(QString, text);
    QFETCH(bool, full);
    Loaded f;
    // With no files named, the description still lists the program, so its count line is 1. The
    // notes are its second line, which the window has to split off again for the text and for
    // UpdateNotes.
    DownLoader& d = f.load(version, f.description({}, QString(), notes));
    QCOMPARE(d.DLtxt.text(), text);
    QCOMPARE(d.FullDownload, full);
    QCOMPARE(d.DLProgress(), 0);
    QCOMPARE(f.ctx().update.UpdateNotes, notes);
}

void TestDownLoader::fullDownloadOpensThePageNotRaised() {
    Loaded f;
    // "a.bin" is listed but not published: a full download leaves the files to the web page, so
    // nothing may ask for it.
    DownLoader& d = f.load(QStringLiteral("3.0.0.10"), f.description({QStringLiteral("a.bin")}));
    d.Update_Click();
    QCOMPARE(f.ls.t.browser.opened.size(), 1);
    QCOMPARE(f.ls.t.browser.opened[0].first, f.ls.site.baseUrl() + QStringLiteral("/download.html"));
    // The first half rules out a null sink, since two null pointers would compare equal and pass.
    QVERIFY(f.ls.t.browser.sinks[0] && f.ls.t.browser.sinks[0] == f.ctx().update.DownLoaderSink.get());
    QCOMPARE(f.ls.t.browser.raised[0], false);
    QCOMPARE(f.unloads->size(), 1);
    // Not even the description's signature is fetched. The full download ends with the page opened
    // and one unload, and the program keeps running.
    QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
    QVERIFY(!f.ctx().main.ProgramEnded);
}

// Line 0 is the page with the mark "<UPUEXE>" after it, as a release writes it: the page alone
// is opened.
void TestDownLoader::fullDownloadOpensLineZeroWithoutTheMark_data() {
    // The mark is appended directly to the address, as in "/download.html<UPUEXE>". Both rows
    // expect the bare page, so it has to be found whatever its case.
    QTest::addColumn<QString>("mark");
    QTest::newRow("the mark") << "<UPUEXE>";
    QTest::newRow("in small letters") << "<upuexe>";
}

void TestDownLoader::fullDownloadOpensLineZeroWithoutTheMark() {
    QFETCH(QString, mark);
    Loaded f;
    DownLoader& d = f.load(QStringLiteral("3.0.0.10"), f.description({}, mark));
    d.Update_Click();
    QCOMPARE(f.ls.t.browser.opened.size(), 1);
    QCOMPARE(f.ls.t.browser.opened[0].first, f.ls.site.baseUrl() + QStringLiteral("/download.html"));
    QCOMPARE(f.ctx().update.DownloadSiteURL, f.ls.site.baseUrl() + QStringLiteral("/download.html"));
    QCOMPARE(f.unloads->size(), 1);
    QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
}

// A patch whose files do not include the program would leave the installed version as it was:
// refused with its reason before anything is fetched.
void TestDownLoader::patchWithoutTheProgramIsRefused() {
    Loaded f;
    f.installUpdater();
    // The updater is installed and the listed file is published and signed, which leaves the
    // absent program as the one reason to refuse.
    f.publish(QStringLiteral("a.bin"), payload(100));
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"),
                           f.description({QStringLiteral("a.bin")}, QStringLiteral("<UPUEXE>"),
                                         QStringLiteral("Fixes."), UpdateFixture::Program::Left));
    d.Update_Click();
    QCOMPARE(f.ls.t.dialogs.messages.size(), 1);
    QCOMPARE(f.ls.t.dialogs.messages[0].text,
             QStringLiteral("\"UpdateData.dat\" was refused. None of its files is \"Tesquil_120\", so it "
                            "would not update the program."));
    QCOMPARE(f.ls.t.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    QVERIFY(f.ls.statusTexts.contains(kUpdateError));
    QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
    // The filter matches part of a name, so it covers the stored payload files, their signatures
    // and "UpdateData.dat" alike.
    QVERIFY(f.programFiles().filter(QStringLiteral("Update")).isEmpty());
    QVERIFY(f.updaterNeverRan());
    QVERIFY(!f.ctx().main.ProgramEnded);
}

void TestDownLoader::payloadStoredWholeAndHandedOver() {
    Loaded f;
    f.installUpdater();
    // Different seeds and sizes, so that storing the two files under each other's number would be
    // noticed.
    const QByteArray one = payload(1025), two = payload(3000, 'k');
    f.publish(QStringLiteral("Tesquil 120"), one);
    f.publish(QStringLiteral("help.htm"), two);
    // An earlier, longer file of the same name is replaced, not overwritten in part.
    QVERIFY(f.write(f.programFile(QStringLiteral("UpdateFile0.dat")), payload(5000, 'z')));
    // "Tesquil 120" with a blank is not the program's name "Tesquil_120", so description() adds
    // the program as a third file. That makes seven requests in all: one for the description's
    // signature and two for each of three files.
    const QByteArray description = f.description({QStringLiteral("Tesquil 120"), QStringLiteral("help.htm")});
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"), description);
    QStringList texts;
    QObject::connect(&d.DLtxt, &TextControl::changed, &d, [&](const QString& t) { texts << t; });
    QList<int> progress;
    QObject::connect(&d, &DownLoader::progressChanged, &d, [&](int v) { progress << v; });
    // The click returns only when the download and the hand-over are through, which is why the
    // checks can follow directly. The texts and progress values were collected on the way because
    // later ones replace them.
    d.Update_Click();

    QCOMPARE(f.read(QStringLiteral("UpdateFile0.dat")), one);
    QCOMPARE(f.read(QStringLiteral("UpdateFile1.dat")), two);
    // The signature is bound to the target name and the version, not to the numbered name the file
    // is stored under. The signer must give the same bytes for the same input for this comparison
    // to hold.
    QCOMPARE(f.read(QStringLiteral("UpdateFile0.dat.minisig")),
             f.signer.signFor(one, QStringLiteral("Tesquil 120"), QStringLiteral("2.0.0.10")));
    // The description has no line end after its last line; the stored copy gets one.
    QCOMPARE(f.read(QStringLiteral("UpdateData.dat")), description + "\r\n");
    QVERIFY(texts.contains(QStringLiteral("Download File Size = 1025")));
    QVERIFY2(texts.contains(
                 QStringLiteral("Downloading Tesquil 120\r\n\r\nDownload File Size = 1025\r\n\r\n"
                                "Total Bytes Downloaded = 1025\r\n\r\nElapsed Time:  0 Minute,  0 Seconds")),
             qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(texts.last(), kCompleted);
    QVERIFY(progress.contains(100));
    // Blanks of the remote name go percent-encoded.
    const QList<MockRequest> asked = f.ls.site.requests(MockPage::Update);
    // The description's signature, then each file and its signature, the program's last.
    QCOMPARE(asked.size(), 7);
    QCOMPARE(asked[0].path, QStringLiteral("/Updates/Tessaly Quillon II/UpdateData.dat.minisig"));
    QCOMPARE(asked[1].path, QStringLiteral("/Updates/Tessaly Quillon II/Tesquil 120"));
    // The signed updater runs in the program folder, and the program ends at once.
    QVERIFY(f.ran());
    // Exactly one start is expected: the updater's path, no arguments, and the program folder as
    // working directory. The script's own output below confirms that folder from the inside.
    QCOMPARE(f.ls.t.starter.started, QList<QStringList>({{f.programFile(QStringLiteral("Swapstep")),
                                                          QString(), f.ls.t.programDir()}}));
    QCOMPARE(f.read(QStringLiteral("swapstep-ran")).trimmed(), f.ls.t.programDir().toUtf8());
    QVERIFY(f.ctx().main.ProgramEnded);
    QVERIFY(f.ctx().pump().isEnding());
    QCOMPARE(f.quits, 1);
    QVERIFY(!f.ls.logText().contains(QStringLiteral("Program Ended")));
    QVERIFY(!f.ls.statusTexts.contains(kUpdateError));
}

void TestDownLoader::failedPayload_data() {
    QTest::addColumn<QString>("fault"); // a fault rule of the update folder, or what is wrong
    QTest::addColumn<QString>("remoteName");
    // Update folder requests after the description's signature and the first file's two.
    QTest::addColumn<int>("requests");
    // Counts 1 when the file itself fails, as its signature is then not asked for, and 2 when the
    // file arrives and its signature is missing or wrong.
    QTest::newRow("Content-Length 0") << "update=empty*1"
                                      << "a.bin" << 1;
    QTest::newRow("no Content-Length") << "update=nolength*1"
                                       << "a.bin" << 1;
    QTest::newRow("short body") << "update=short*1"
                                << "a.bin" << 1;
    QTest::newRow("404") << ""
                         << "missing.bin" << 1;
    QTest::newRow("server error") << "update=status:500:oops"
                                  << "a.bin" << 1;
    QTest::newRow("stall") << "update=stall*1"
                           << "a.bin" << 1;
    QTest::newRow("unsigned") << ""
                              << "unsigned.bin" << 2;
    QTest::newRow("signed by another key") << ""
                                           << "foreign.bin" << 2;
    // Stored as it arrives and checked by its hash: a legacy signature cannot match.
    QTest::newRow("signed the legacy way") << ""
                                           << "legacy.bin" << 2;
    // Without the maker's key nothing verifies: already the description's signature fails.
    QTest::newRow("no update key") << "no key"
                                   << "a.bin" << -2;
    // These names are refused when their turn comes, not up front: the first file and its
    // signature are still fetched, and then nothing more. "a.bin" does exist in the folder, so a
    // name cut down to it would be served and counted.
    for (const char* bad : {"../a.bin", "sub/a.bin", "sub\\a.bin", "c:a.bin", "a.bin?x", "a.bin#x", ""})
        QTest::addRow("remote name \"%s\"", bad) << "" << QString::fromLatin1(bad) << 0;
}

void TestDownLoader::failedPayload() {
    QFETCH(QString, fault);
    QFETCH(QString, remoteName);
    QFETCH(int, requests);
    Loaded f;
    f.installUpdater();
    // All files are published for every row; the row only chooses which of them the description
    // names second.
    f.publish(QStringLiteral("first.bin"), payload(2000));
    f.publish(QStringLiteral("a.bin"), payload(1500));
    f.publish(QStringLiteral("unsigned.bin"), payload(10), false);
    f.publish(QStringLiteral("foreign.bin"), payload(10), false);
    // Name, version and bytes are right and the signature is well formed. It differs only in
    // coming from a second signer's key.
    QVERIFY(f.write(f.folder.filePath(QStringLiteral("foreign.bin.minisig")),
                    TestSigner().signFor(payload(10), QStringLiteral("foreign.bin"), f.version)));
    f.publish(QStringLiteral("legacy.bin"), payload(10), false);
    // Here the key, the bytes and the bound text are right, and only the "Ed" form of the
    // signature is at odds with the check.
    QVERIFY(f.write(f.folder.filePath(QStringLiteral("legacy.bin.minisig")),
                    f.signer.sign(payload(10), "Ed", "file:legacy.bin\tversion:" + f.version.toUtf8())));
    DownLoader& d =
        f.load(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("first.bin"), remoteName}));
    // The first file arrives whole; the fault hits the second.
    QObject::connect(&f.ls.site, &MockSite::requestArrived, &f.ls.site, [&](int index) {
        // The rule is set as the request arrives, so the first file is not touched. The path must
        // match in full, which leaves out the ".minisig" request, and a repeat by Qt sets the rule
        // again and so fails as well.
        if (fault.startsWith(QLatin1String("update=")) &&
            f.ls.site.requestLog()[index].path == QStringLiteral("/Updates/Tessaly Quillon II/") + remoteName)
            QVERIFY(f.ls.site.setFaultRule(fault, nullptr));
    });
    // Cleared after loading, so the missing key is first met when the click starts the checks.
    if (fault == QLatin1String("no key")) f.ctx().update.UpdatePublicKey.clear();
    d.Update_Click();
    QVERIFY(f.ls.statusTexts.contains(kUpdateError));
    // The payload files are gone, nothing was handed over, and the program runs on.
    const QStringList left = f.programFiles().filter(QStringLiteral("UpdateFile"));
    // "UpdateFile0.dat" has to go too, although the first file arrived whole and was signed
    // correctly: one bad file discards the whole set.
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    QVERIFY(!QFile::exists(f.programFile(QStringLiteral("UpdateData.dat"))));
    QVERIFY(!QFile::exists(f.ranMarker()));
    QVERIFY(!f.ctx().main.ProgramEnded);
    QVERIFY(f.ctx().update.DLCancelled);
    QCOMPARE(f.unloads->size(), 1);
    QStringList paths;
    for (const MockRequest& r : f.ls.site.requests(MockPage::Update))
        paths << r.path.section(QLatin1Char('/'), -1);
    // Qt asks again by itself once when a connection ends inside a reply; never for the signature.
    paths.removeDuplicates();
    // Three names are the description's signature, "first.bin" and its signature. A 404 adds
    // "missing.bin" for 4, an unsigned file adds itself and its signature for 5, and a refused
    // name adds none.
    QVERIFY2(paths.size() == 3 + requests, qPrintable(paths.join(QLatin1Char(' '))));
}

void TestDownLoader::cancelBeforeUpdate() {
    Loaded f;
    // A leftover of an earlier run, under the number of the second listed file. Cancel must clear
    // it even though this run has stored nothing.
    QVERIFY(f.write(f.programFile(QStringLiteral("UpdateFile1.dat")), "left from before"));
    DownLoader& d =
        f.load(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a"), QStringLiteral("b")}));
    d.CancelDL_Click();
    QCOMPARE(f.unloads->size(), 1);
    QVERIFY(f.programFiles().filter(QStringLiteral("UpdateFile")).isEmpty());
    // Cancel marks the file as done as well as the download as cancelled. It makes no request of
    // any kind and shows no status text, since giving up before the start is not an error.
    QVERIFY(f.ctx().update.DLCancelled && f.ctx().update.DLFileDone);
    QVERIFY(f.ls.site.requestLog().isEmpty());
    QVERIFY(f.ls.statusTexts.isEmpty());
}

void TestDownLoader::cancelBetweenChunksStoresNoMore() {
    Loaded f;
    f.installUpdater();
    // 307200 bytes, large enough that the click can fall between two parts of the file.
    f.publish(QStringLiteral("a.bin"), payload(300 * 1024));
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a.bin")}));
    // The user clicks Cancel while the first chunks are being stored.
    bool clicked = false;
    // Progress texts come repeatedly, so the flag lets just the first one click. The zero timer
    // moves the click out of the signal and into the event loop the download is waiting in.
    QObject::connect(&d.DLtxt, &TextControl::changed, &d, [&](const QString& text) {
        if (clicked || !text.startsWith(QLatin1String("Downloading a.bin"))) return;
        clicked = true;
        QTimer::singleShot(0, &d, [&] { d.CancelDL_Click(); });
    });
    d.Update_Click();
    // Without this the test could pass on a download that was never interrupted.
    QVERIFY(clicked);
    QVERIFY(f.ctx().update.DLCancelled);
    QVERIFY(f.programFiles().filter(QStringLiteral("Update")).isEmpty());
    QCOMPARE(f.unloads->size(), 1);
    // A user's cancel must not pass through the failure path. Were the error text shown, the
    // fixture would click Cancel a second time.
    QVERIFY(!f.ls.statusTexts.contains(kUpdateError));
    QVERIFY(f.updaterNeverRan());
    QVERIFY(!f.ctx().main.ProgramEnded);
}

void TestDownLoader::fetchedUpdater_data() {
    // In every row the update goes through: a new updater that is missing or refused leaves the
    // installed one in place, and that one does the hand-over.
    QTest::addColumn<QString>("remote"); // what the update folder holds as "Swapstep.exe"
    QTest::addColumn<bool>("replaced");
    QTest::newRow("signed") << "signed" << true;
    QTest::newRow("bad signature") << "bad signature" << false;
    QTest::newRow("no signature") << "no signature" << false;
    QTest::newRow("404") << "missing" << false;
    QTest::newRow("server error") << "error" << false;
}

void TestDownLoader::fetchedUpdater() {
    QFETCH(QString, remote);
    QFETCH(bool, replaced);
    Loaded f;
    // The scripts differ only in their comment line, so both write the same mark when run and can
    // still be told apart by their bytes.
    f.installUpdater(UpdateFixture::standIn("old"));
    const QByteArray fresh = UpdateFixture::standIn("fresh");
    if (remote != QLatin1String("missing"))
        f.publish(QStringLiteral("Swapstep.exe"), fresh, remote == "signed");
    // Signed with the right key, name and version but for one byte more than the file has, so only
    // the content check can refuse it.
    if (remote == QLatin1String("bad signature"))
        QVERIFY(f.write(f.folder.filePath(QStringLiteral("Swapstep.exe.minisig")),
                        f.signer.signFor(fresh + "x", QStringLiteral("Swapstep"), f.version)));
    // The server fails the updater's request.
    if (remote == QLatin1String("error"))
        QObject::connect(&f.ls.site, &MockSite::requestArrived, &f.ls.site, [&f](int index) {
            // The slash and the end of the path limit the fault to the updater itself; its
            // signature's request ends in ".minisig".
            if (f.ls.site.requestLog()[index].path.endsWith(QLatin1String("/Swapstep.exe")))
                QVERIFY(f.ls.site.setFaultRule(QStringLiteral("update=status:503*1"), nullptr));
        });
    // The mark in small letters counts; no payload file.
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"), f.description({}, QStringLiteral("<upuexe>")));
    d.Update_Click();
    QCOMPARE(f.read(QStringLiteral("Swapstep")), replaced ? fresh : UpdateFixture::standIn("old"));
    // Downloaded bytes bring no permission to execute, so a replaced updater must have been given
    // it.
    QVERIFY(QFileInfo(f.programFile(QStringLiteral("Swapstep"))).isExecutable());
    // Either way the updater there is signed and runs.
    QVERIFY(f.ran());
    QVERIFY(f.ctx().main.ProgramEnded);
}

// A large updater goes to a file beside the installed one as it arrives: the server holds the
// rest of it until the first part is on the disk. Its wrong signature is found from the hash the
// file's bytes gave; the file goes, and the installed updater takes over.
void TestDownLoader::largeUpdaterStreamsToItsFileAndIsRefusedFromIt() {
    constexpr qint64 kSize = 32LL * 1024 * 1024, kFirstPart = 8LL * 1024 * 1024;
    Loaded f;
    f.installUpdater(UpdateFixture::standIn("old"));
    // A wait the server's hold must not outlast on a loaded machine.
    ExchangeLimits limits = f.ls.session.limits();
    // Set before the download starts. The hold ends only when the test sees the first part on the
    // disk, and a shorter timeout could end the transfer before that.
    limits.transferTimeoutMs = 20'000;
    limits.exchangeLimitMs = 120'000;
    f.ls.session.setLimits(limits);
    TinyHttpServer server;
    // The update host is moved to this server, which can stop in the middle of a reply. The files
    // load() publishes in the fixture's folder are therefore not the ones fetched, and each needs
    // a route below.
    SiteHosts::setAddress(f.ctx(), SiteHost::UpdateServer, server.url(QString()));
    const QByteArray folder = "/Updates/Tessaly%20Quillon%20II/";
    auto serve = [&](const QString& name, const QByteArray& data, const QByteArray& signature) {
        server.route(folder + name.toUtf8(), htmlReply(data));
        server.route(folder + name.toUtf8() + ".minisig", htmlReply(signature));
    };
    const QByteArray description = f.description({}, QStringLiteral("<UPUEXE>"));
    f.load(f.version, description);
    // The window already has the description from the context and asks only for its signature, so
    // the body of this route can be empty.
    serve(QStringLiteral("UpdateData.dat"), QByteArray(),
          f.signer.signFor(description, QStringLiteral("UpdateData.dat"), f.version));
    const QByteArray program = "#!/bin/sh\necho new\n";
    serve(QStringLiteral("Tesquil_120"), program,
          f.signer.signFor(program, QStringLiteral("Tesquil_120"), f.version));
    const QByteArray updater = payload(int(kSize), 'u');
    // This puts the signature in place, made for one byte too many. The empty body is a
    // placeholder for the held reply set on the same path further down.
    serve(QStringLiteral("Swapstep.exe"), QByteArray(),
          f.signer.signFor(updater + "x", QStringLiteral("Swapstep"), f.version));
    TinyHttpServer::Reply held = htmlReply(updater);
    held.hold = true;
    held.holdAfter = kFirstPart;
    server.route(folder + "Swapstep.exe", held);

    // The updater's file beside it, under the name of a write's temporary of it.
    auto fetched = [&] {
        // Gives an empty string unless exactly one temporary exists, so a second one beside it
        // would not be picked by chance.
        const QStringList names = QDir(f.ls.t.programDir()).entryList({QStringLiteral("Swapstep.tmp*")});
        return names.size() == 1 ? f.programFile(names[0]) : QString();
    };
    // Stays at -1 if the first part was not seen on the disk during the hold.
    qint64 onDiskWhileHeld = -1;
    QTimer watch;
    // Runs inside the event loop of the click below. The server is released only once the
    // temporary holds 8 MiB, so a window that kept the reply in memory would never be sent the
    // rest and the transfer would time out.
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (server.heldCount() == 0 || fetched().isEmpty() || QFileInfo(fetched()).size() < kFirstPart)
            return;
        onDiskWhileHeld = QFileInfo(fetched()).size();
        server.release();
    });
    watch.start(1);
    f.loader->Update_Click();

    // Equal, not just at least: the server sends no more than the first part before the release,
    // so all that had arrived was written out.
    QCOMPARE(onDiskWhileHeld, kFirstPart);
    QStringList boxes;
    for (const Dialogs::Message& m : f.ls.t.dialogs.messages)
        boxes << m.text;
    // One box and no other, so the wrong signature is reported once and nothing else in the update
    // is refused.
    QCOMPARE(boxes, QStringList{QStringLiteral("\"Swapstep.exe\" was refused. The file does not match its "
                                               "signature.")});
    QVERIFY(fetched().isEmpty());
    QCOMPARE(f.read(QStringLiteral("Swapstep")), UpdateFixture::standIn("old"));
    QVERIFY(f.ran());
    QVERIFY(f.ctx().main.ProgramEnded);
}

void TestDownLoader::updaterThatWillNotStart_data() {
    QTest::addColumn<QString>("updater");
    QTest::newRow("missing") << "missing";
    QTest::newRow("unsigned") << "unsigned";
    QTest::newRow("signature of other bytes") << "changed";
    QTest::newRow("not executable") << "not executable";
}

void TestDownLoader::updaterThatWillNotStart() {
    QFETCH(QString, updater);
    Loaded f;
    if (updater != QLatin1String("missing"))
        f.installUpdater(UpdateFixture::standIn("stand-in"), updater != "unsigned");
    const QString path = f.programFile(QStringLiteral("Swapstep"));
    // The script is rewritten after it was signed. The signature beside it still belongs to the
    // earlier bytes.
    if (updater == QLatin1String("changed")) QVERIFY(f.write(path, UpdateFixture::standIn("changed")));
    // Bytes and signature are right here, so the check passes and it is the start itself that
    // fails.
    if (updater == QLatin1String("not executable"))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    f.publish(QStringLiteral("a.bin"), payload(100));
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a.bin")}));
    d.Update_Click();
    // This is not the update error text, so the fixture clicks nothing. The single unload and the
    // removal of the payload files are the window's own doing.
    QCOMPARE(f.ls.t.status.text(), QStringLiteral("Couldn't Run Update Program!"));
    QCOMPARE(f.unloads->size(), 1);
    QVERIFY(!f.ctx().main.ProgramEnded);
    QVERIFY(!f.ctx().pump().isEnding());
    QCOMPARE(f.quits, 0);
    QVERIFY(f.programFiles().filter(QStringLiteral("Update")).isEmpty());
    // Only a signed updater is asked to start.
    QCOMPARE(f.ls.t.starter.started.size(), updater == QLatin1String("not executable") ? 1 : 0);
    QVERIFY(f.updaterNeverRan());
}

void TestDownLoader::handOverWaitsWhileABidIsPending() {
    Loaded f;
    f.installUpdater();
    f.publish(QStringLiteral("a.bin"), payload(100));
    DownLoader& d = f.load(QStringLiteral("2.0.0.10"), f.description({QStringLiteral("a.bin")}));
    // Set before the click, so the download runs to its end and meets the pending bid at the
    // hand-over.
    f.ctx().bidding.BidPending = true;
    bool heldWhilePending = false;
    // The bid closes a while later, on the program's time; the hand-over goes on from there.
    PumpTimer bidCloses(f.ctx().pump(), 300, [&] {
        // Sampled before the bid is cleared, since the hand-over may go on as soon as it is.
        heldWhilePending = !QFile::exists(f.ranMarker()) && !f.ctx().main.ProgramEnded;
        f.ctx().bidding.BidPending = false;
    });
    bidCloses.setSingleShot(true);
    int held = 0;
    QObject::connect(&f.ls.t.status, &StatusLine::changed, &f.ls.t.status, [&](const QString& text) {
        if (text != QStringLiteral("Please Try Later! A Bid is Pending....")) return;
        ++held;
        // The bid's clock starts only when the window reports the wait. The bid can't close before
        // the hand-over has reached it.
        bidCloses.setEnabled(true);
    });
    d.Update_Click();
    // The message appears once for the whole wait, not again at each look at the pending bid.
    QCOMPARE(held, 1);
    QVERIFY(heldWhilePending);
    QVERIFY(f.ran());
    QVERIFY(f.ctx().main.ProgramEnded);
}

// The window is driven through its text controls, signals and click methods, so a core application
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestDownLoader)
#include "tst_downloader.moc"
