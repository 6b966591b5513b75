// An offer on the local site's update folder, from the version check through the download to
// the hand-over: each file's signature must be bound to the file it is offered as and to the
// version "VerNum.dat" offers, itself signed. A refused offer says in a box which file and why,
// and nothing of the program is replaced.
#include "ProgramInfo.h"
#include "UpdateFixture.h"
#include "update/DownLoader.h"
#include "update/VersionCheck.h"

#include <QDirIterator>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray kProgram = "#!/bin/sh\necho 2.0.0.10\n";
const QByteArray kUninstaller = "#!/bin/sh\necho uninstall\n";
const QByteArray kHelp = "<html>Getting started</html>";
// The signature is bound to this target, not to the published name "Help-Getting Started.htm". The
// two differ in folder, separator and case.
const QString kHelpTarget = QStringLiteral("Help/Getting Started.Htm");

// A complete offer plus the user who accepts it. The onDownLoader hook builds the DownLoader and
// presses Update, and the status handler presses Cancel after a failure, so one call of
// MnuTitleUpdateFile_Click plays the whole way from version check to hand-over or refusal.
struct Offer : UpdateFixture {
    Offer() {
        // The user answers the download's failure with Cancel.
        QObject::connect(&ls.t.status, &StatusLine::changed, &ls.t.status, [this](const QString& text) {
            // The status also changes during the version check, when there may be no loader yet.
            // The click is queued rather than made here, so that the code that set the status
            // finishes first.
            if (text == QLatin1String("Update Error! Update Cancelled!") && loader)
                QTimer::singleShot(0, &ls.t.status, [this] { loader->CancelDL_Click(); });
        });
        ls.t.mainWindow.onDownLoader = [this] {
            ++shown;
            // Stored before Update_Click runs, because the status handler reaches the loader
            // through this member while the download is under way.
            loader = std::make_unique<DownLoader>(ctx());
            loader->Form_Load();
            loader->Update_Click();
        };
        // The updater in place says "installed" and the published one "fetched", so comparing the
        // bytes later tells which of them is in the program folder.
        installUpdater(standIn("installed"), true);
        QVERIFY(write(programFile(QStringLiteral("Tesquil_120")), "installed program"));
    }
    // A release as ./tq release publishes it: each file signed for its target and the version.
    void release(const QString& releaseVersion) {
        // Set before anything is published, because publishAs signs for the version held at that
        // moment.
        version = releaseVersion;
        publish(QStringLiteral("VerNum.dat"), releaseVersion.toUtf8());
        publish(QStringLiteral("Tesquil_120"), kProgram);
        publish(QStringLiteral("HNUninstall"), kUninstaller);
        publishAs(QStringLiteral("Help-Getting Started.htm"), kHelp, kHelpTarget);
        publish(QStringLiteral("Swapstep.exe"), standIn("fetched"));
        // After the address, the notes, the program's name and the count come pairs of published
        // name and local path: a count of 3 means six more lines. The order of the pairs numbers
        // the payloads, so Tesquil_120 arrives as UpdateFile0.dat and the help page, third, as
        // UpdateFile2.dat.
        QStringList lines{ls.site.baseUrl() + QStringLiteral("/<UPUEXE>"),
                          QStringLiteral("Fixes."),
                          QStringLiteral("Tesquil_120"),
                          QStringLiteral("3"),
                          QStringLiteral("Tesquil_120"),
                          QStringLiteral("\\Tesquil_120"),
                          QStringLiteral("HNUninstall"),
                          QStringLiteral("\\HNUninstall"),
                          QStringLiteral("Help-Getting Started.htm"),
                          QStringLiteral("\\Help\\Getting Started.Htm")};
        publish(QStringLiteral("UpdateData.dat"), lines.join(QStringLiteral("\r\n")).toUtf8());
    }
    // For a file whose signed target differs from its published name. The signature covers the
    // data, the target and the current version.
    void publishAs(const QString& name, const QByteArray& data, const QString& target) {
        QVERIFY(write(folder.filePath(name), data));
        resign(name, signer.signFor(data, target, version));
    }
    QByteArray published(const QString& name) const {
        QFile f(folder.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray local(const QString& name) const {
        QFile f(programFile(name));
        // A missing file gives a marker instead of empty bytes, so it cannot pass for an empty
        // file in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every file of the program folder with its bytes.
    QMap<QString, QByteArray> programFolder() const {
        QMap<QString, QByteArray> files;
        const QString dir = ls.t.programDir();
        // Hidden files and subfolders are included, so a stray file left anywhere below the
        // program folder shows up in the comparison.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // The key is the path below the folder: dir.size() + 1 drops the folder and its slash.
            // The map sorts by key, so two snapshots compare equal whatever order the iterator
            // delivers, and an unreadable file keeps its entry.
            files.insert(path.mid(dir.size() + 1),
                         file.open(QIODevice::ReadOnly) ? file.readAll() : "<unread>");
        }
        return files;
    }
    // Kept after the hook returns, for the queued Cancel and for tests that read FullDownload. As
    // a member of the derived struct it is destroyed before the fixture whose context it was built
    // on.
    std::unique_ptr<DownLoader> loader;
};

} // namespace

class TestSignedOffer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offer_data();
    void offer();
    void notNewerNeedsNoBox();
    void downloadRefusesAVersionNotNewer();
    void noKeyInstallsNothing();
    void versionOrder_data();
    void versionOrder();
};

void TestSignedOffer::offer_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box"); // empty: handed over to the fetched updater
    QTest::newRow("the release") << ""
                                 << "";
    QTest::newRow("an older signed release under a newer unsigned VerNum.dat")
        << "older release, unsigned VerNum.dat"
        << "\"VerNum.dat\" was refused. It is not signed.";
    QTest::newRow("an older signed release under a newer VerNum.dat with the old signature")
        << "older release, old VerNum.dat signature"
        << "\"VerNum.dat\" was refused. The file does not match its signature.";
    // Here VerNum.dat itself passes, and the older description behind it is what gets refused.
    QTest::newRow("an older signed release under the signed VerNum.dat of this one")
        << "older release, this VerNum.dat"
        << "\"UpdateData.dat\" was refused. It is signed for version 2.0.0.08, not for 2.0.0.10.";
    QTest::newRow("unsigned VerNum.dat") << "unsigned VerNum.dat"
                                         << "\"VerNum.dat\" was refused. It is not signed.";
    QTest::newRow("foreign-signed VerNum.dat")
        << "foreign VerNum.dat"
        << "\"VerNum.dat\" was refused. The file is signed with another key.";
    QTest::newRow("VerNum.dat signed for another version")
        << "VerNum.dat of another version"
        << "\"VerNum.dat\" was refused. It is signed for version 2.0.0.11, not for 2.0.0.10.";
    // Data and signature belong together and come from the right key; only the name in the
    // signature gives the swap away.
    QTest::newRow("HNUninstall's signed file as Tesquil_120")
        << "uninstaller as the program"
        << "\"Tesquil_120\" was refused. It is signed as \"HNUninstall\", not as \"Tesquil_120\".";
    QTest::newRow("a file of 2.0.0.10 in an offer of 2.0.0.11")
        << "help of 2.0.0.10"
        << "\"Help-Getting Started.htm\" was refused. It is signed for version 2.0.0.10, "
           "not for 2.0.0.11.";
    QTest::newRow("a payload without a bound comment")
        << "unbound payload"
        << "\"HNUninstall\" was refused. Its signature does not name the file and the "
           "version it is for.";
    QTest::newRow("a description signed as another file")
        << "description as VerNum.dat"
        << "\"UpdateData.dat\" was refused. It is signed as \"VerNum.dat\", not as \"UpdateData.dat\".";
}

void TestSignedOffer::offer() {
    QFETCH(QString, fault);
    QFETCH(QString, box);
    Offer f;
    if (fault.startsWith(QLatin1String("older release"))) {
        // What the server kept of 2.0.0.08, offered as something newer.
        f.release(QStringLiteral("2.0.0.08"));
        const QByteArray oldSignature = f.published(QStringLiteral("VerNum.dat.minisig"));
        if (fault.endsWith(QLatin1String("this VerNum.dat"))) {
            f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
        } else {
            // Written without signing, so the old signature stays beside the new text until it is
            // removed or put back below.
            QVERIFY(f.write(f.folder.filePath(QStringLiteral("VerNum.dat")), "2.0.0.99"));
            if (fault.endsWith(QLatin1String("unsigned VerNum.dat")))
                QVERIFY(QFile::remove(f.folder.filePath(QStringLiteral("VerNum.dat.minisig"))));
            else
                f.resign(QStringLiteral("VerNum.dat"), oldSignature);
        }
    } else if (fault == QLatin1String("help of 2.0.0.10")) {
        f.release(QStringLiteral("2.0.0.11"));
        // Right key, data and target, so the version is the only thing wrong with this signature.
        f.resign(QStringLiteral("Help-Getting Started.htm"),
                 f.signer.signFor(kHelp, kHelpTarget, QStringLiteral("2.0.0.10")));
    } else {
        f.release(QStringLiteral("2.0.0.10"));
    }
    // The whole text is compared, so the "older release, unsigned VerNum.dat" row, handled above,
    // does not come in here.
    if (fault == QLatin1String("unsigned VerNum.dat"))
        QVERIFY(QFile::remove(f.folder.filePath(QStringLiteral("VerNum.dat.minisig"))));
    // A fresh TestSigner has a key of its own. The name and version it signs are the right ones,
    // which leaves the key as the only reason to refuse.
    if (fault == QLatin1String("foreign VerNum.dat"))
        f.resign(QStringLiteral("VerNum.dat"),
                 TestSigner().signFor("2.0.0.10", QStringLiteral("VerNum.dat"), QStringLiteral("2.0.0.10")));
    if (fault == QLatin1String("VerNum.dat of another version"))
        f.resign(QStringLiteral("VerNum.dat"),
                 f.signer.signFor("2.0.0.10", QStringLiteral("VerNum.dat"), QStringLiteral("2.0.0.11")));
    if (fault == QLatin1String("uninstaller as the program")) {
        QVERIFY(f.write(f.folder.filePath(QStringLiteral("Tesquil_120")), kUninstaller));
        f.resign(QStringLiteral("Tesquil_120"), f.published(QStringLiteral("HNUninstall.minisig")));
    }
    // Signs the data alone, with no target or version in the signature.
    if (fault == QLatin1String("unbound payload"))
        f.resign(QStringLiteral("HNUninstall"), f.signer.sign(kUninstaller));
    // The description is signed exactly as published, so its content matches and only the target
    // name is wrong.
    if (fault == QLatin1String("description as VerNum.dat"))
        f.resign(QStringLiteral("UpdateData.dat"),
                 f.signer.signFor(f.published(QStringLiteral("UpdateData.dat")), QStringLiteral("VerNum.dat"),
                                  QStringLiteral("2.0.0.10")));
    // Taken after the fault is in place and before the check starts, so any later difference is
    // the update's doing.
    const QStringList before = f.programFiles();

    Update::MnuTitleUpdateFile_Click(f.ctx());

    // All texts are gathered before judging, so an unexpected box is quoted in the failure
    // message.
    QStringList boxes;
    for (const Dialogs::Message& m : f.ls.t.dialogs.messages)
        boxes << m.text;
    if (box.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        // The updater runs as a separate process, so its marker may appear only after the click
        // has returned.
        QVERIFY(f.markWritten(f.ranMarker()) ||
                QTest::qWaitFor([&] { return f.markWritten(f.ranMarker()); }, 10'000));
        // The fetched updater, written once every payload passed, takes over with the payloads.
        QCOMPARE(f.local(QStringLiteral("Swapstep")), UpdateFixture::standIn("fetched"));
        // Published as "Swapstep.exe" but stored as "Swapstep"; the signature is renamed with it
        // and its bytes stay the same.
        QCOMPARE(f.local(QStringLiteral("Swapstep.minisig")),
                 f.published(QStringLiteral("Swapstep.exe.minisig")));
        QCOMPARE(f.local(QStringLiteral("UpdateFile0.dat")), kProgram);
        QCOMPARE(f.local(QStringLiteral("UpdateFile2.dat")), kHelp);
        QCOMPARE(f.local(QStringLiteral("UpdateData.dat.minisig")),
                 f.published(QStringLiteral("UpdateData.dat.minisig")));
        QVERIFY(f.ctx().main.ProgramEnded);
        return;
    }
    // Comparing the whole list also demands that there is exactly one box: the first refusal ends
    // the update.
    QCOMPARE(boxes, QStringList{box});
    QCOMPARE(f.ls.t.dialogs.messages.first().icon, Dialogs::Icon::Warning);
    // Nothing of the program replaced, nothing left for an updater, none started.
    QCOMPARE(f.local(QStringLiteral("Swapstep")), UpdateFixture::standIn("installed"));
    QCOMPARE(f.local(QStringLiteral("Tesquil_120")), QByteArray("installed program"));
    // The same names as before means that no payload, description or signature was left behind.
    QCOMPARE(f.programFiles(), before);
    QVERIFY(!QFile::exists(f.ranMarker()));
    QVERIFY(!f.ctx().main.ProgramEnded);
}

// A signed VerNum.dat of this version or an older one: no update, as before, and no box.
void TestSignedOffer::notNewerNeedsNoBox() {
    for (const char* version : {"2.0.0.09", "2.0.0.08"}) {
        Offer f;
        f.release(QString::fromLatin1(version));
        Update::MnuTitleUpdateFile_Click(f.ctx());
        QCOMPARE(f.ls.t.status.text(), QStringLiteral("No Update is Required......"));
        QVERIFY(f.ls.t.dialogs.messages.isEmpty());
        QCOMPARE(f.shown, 0);
        // With only one request allowed in the update folder, neither the description nor a
        // payload can have been fetched.
        QCOMPARE(f.ls.site.requests(MockPage::Update).size(), 1);
    }
}

// The download window takes the version it was given only when it is newer than the running one.
void TestSignedOffer::downloadRefusesAVersionNotNewer() {
    Offer f;
    f.release(kProgramVersion);
    // Hands the version and description over directly, passing by the version check, so the
    // download window's own test of the version is what is exercised.
    f.loaded(kProgramVersion, f.published(QStringLiteral("UpdateData.dat")));
    // The hook does not run on this path, so the test fills loader itself. The status handler
    // needs it there to press Cancel once the refusal has been reported.
    f.loader = std::make_unique<DownLoader>(f.ctx());
    f.loader->Form_Load();
    f.loader->Update_Click();
    QCOMPARE(f.ls.t.dialogs.messages.size(), 1);
    QCOMPARE(f.ls.t.dialogs.messages[0].text,
             QStringLiteral("\"VerNum.dat\" was refused. Version 2.0.0.09 is not newer than the running "
                            "version, 2.0.0.09."));
    // The refusal comes before the first request, so nothing was fetched only to be thrown away.
    QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
    QCOMPARE(f.local(QStringLiteral("Swapstep")), UpdateFixture::standIn("installed"));
    QVERIFY(!f.ctx().main.ProgramEnded);
}

// A build without the key verifies nothing: the release is a data error, nothing is fetched.
void TestSignedOffer::noKeyInstallsNothing() {
    Offer f;
    f.release(QStringLiteral("2.0.0.10"));
    // Cleared only after the release was signed. The offer is a good one, and the absent key is
    // the sole reason it fails.
    f.ctx().update.UpdatePublicKey.clear();
    Update::MnuTitleUpdateFile_Click(f.ctx());
    // Told in the status line alone, unlike a refused signature, which raises a box.
    QCOMPARE(f.ls.t.status.text(), QStringLiteral("Download Data Error!"));
    QVERIFY(f.ls.t.dialogs.messages.isEmpty());
    QCOMPARE(f.shown, 0);
    QCOMPARE(f.local(QStringLiteral("Swapstep")), UpdateFixture::standIn("installed"));
}

// Signed releases offered to the running 2.0.0.09, compared field by field as numbers: only a
// strictly newer one gets past the version check, and the download window refuses any other it
// is handed, in a box, with the program folder byte for byte as it was.
void TestSignedOffer::versionOrder_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("status"); // empty: newer, offered
    const QString noUpdate = QStringLiteral("No Update is Required......");
    QTest::newRow("older by the first field") << "1.0.0.09" << noUpdate;
    // The first field decides, 1 against 2, although 5 and 2 are larger than the zeros they stand
    // against.
    QTest::newRow("older by the first field, later fields larger") << "1.5.2.10" << noUpdate;
    QTest::newRow("older by the fourth field") << "2.0.0.08" << noUpdate;
    QTest::newRow("equal") << "2.0.0.09" << noUpdate;
    QTest::newRow("2.0") << "2.0" << noUpdate;
    // A field that is not a number is an error in the data, not a version that happens to be
    // older.
    QTest::newRow("not numeric") << "2.0.0.1x"
                                 << "Download Data Error!";
    QTest::newRow("newer by the fourth field") << "2.0.0.10" << QString();
    // The third field decides, 1 against 0, even though the fourth is smaller, 0 against 9.
    QTest::newRow("newer by the third field") << "2.0.1.00" << QString();
    QTest::newRow("newer by the second field") << "2.1.0.00" << QString();
    QTest::newRow("newer by the first field (a full download)") << "3.0.0.00" << QString();
}

void TestSignedOffer::versionOrder() {
    QFETCH(QString, offered);
    QFETCH(QString, status);
    const bool full = offered.left(3) != kProgramVersion.left(3);
    {
        Offer f;
        f.release(offered);
        // Names and bytes this time, so a file rewritten in place is noticed too.
        const auto before = f.programFolder();
        Update::MnuTitleUpdateFile_Click(f.ctx());
        QVERIFY(f.ls.t.dialogs.messages.isEmpty());
        if (!status.isEmpty()) {
            QCOMPARE(f.ls.t.status.text(), status);
            QCOMPARE(f.shown, 0);
            QCOMPARE(f.programFolder(), before);
        } else if (full) {
            // The maker's page is opened; nothing is fetched.
            QCOMPARE(f.shown, 1);
            QVERIFY(f.loader && f.loader->FullDownload);
            QCOMPARE(f.programFolder(), before);
        } else {
            // Newer within 2.0: the download runs through, and the marker shows that the fetched
            // updater was started.
            QVERIFY(QTest::qWaitFor([&] { return f.markWritten(f.ranMarker()); }, 10'000));
            QCOMPARE(f.local(QStringLiteral("UpdateFile0.dat")), kProgram);
            QVERIFY(f.ctx().main.ProgramEnded);
        }
    }
    // The second half repeats the versions that are not newer, with an Offer of its own; the first
    // one was destroyed with its block.
    if (!status.isEmpty()) {
        // The download window handed the version as if a check had let it through.
        Offer f;
        f.release(offered);
        f.loaded(offered, f.published(QStringLiteral("UpdateData.dat")));
        const auto before = f.programFolder();
        f.loader = std::make_unique<DownLoader>(f.ctx());
        f.loader->Form_Load();
        QCOMPARE(f.loader->FullDownload, full);
        f.loader->Update_Click();
        // Text that cannot be read as a version gets its own reason, because calling it "not
        // newer" would suggest that it had been compared.
        const QString why =
            offered == QLatin1String("2.0.0.1x")
                ? QStringLiteral("\"2.0.0.1x\" is not a version.")
                : QStringLiteral("Version %1 is not newer than the running version, 2.0.0.09.").arg(offered);
        QCOMPARE(f.ls.t.dialogs.messages.size(), 1);
        QCOMPARE(f.ls.t.dialogs.messages[0].text, QStringLiteral("\"VerNum.dat\" was refused. ") + why);
        QVERIFY(f.ls.site.requests(MockPage::Update).isEmpty());
        QCOMPARE(f.programFolder(), before);
        QVERIFY(!f.ctx().main.ProgramEnded);
    }
}

// Runs without a GUI application: the DownLoader is driven directly here, and the boxes are
// recorded instead of shown.
QTEST_GUILESS_MAIN(TestSignedOffer)
#include "tst_signedoffer.moc"
