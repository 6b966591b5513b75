/*
 * Checks SetupKit's install and uninstall on real files in a temporary home. The two halves meet
 * in ST6UNST.LOG and in the program's record: install writes both, and uninstall needs both to
 * agree before it deletes anything. The tests build a folder tree, run one half or both, then
 * compare the tree and the record keys that are left. Some tests set HOME for the whole process
 * and do not put it back, so a test that depends on it has to set it itself.
 */
#include "SetupKit.h"
#include "UninstallFixture.h"

#include <algorithm>

namespace {
const QString kTitle = QStringLiteral("Tessaly Quillon II");
}

// Qt Test pairs a slot with the _data slot of the same name, so the two have to be renamed
// together.
class TestSetupKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removesOnlyListedFilesInsideTheFolder();
    void folderThatIsNotRecordedIsLeftAlone();
    void usageWithoutLogPath();
    void installWritesWhatTheUninstallerReads();
    void installRefusesAFolderHoldingOtherFiles_data();
    void installRefusesAFolderHoldingOtherFiles();
    void kitNeverCleansTheHomeFolder();
    void removalLeavesNoFolderTheInstallMade_data();
    void removalLeavesNoFolderTheInstallMade();
    void desktopExecQuotesThePath_data();
    void desktopExecQuotesThePath();
};

// Builds an install by hand, with a log that mixes ordinary entries with ones that lead out of the
// folder, and checks which of them are deleted.
void TestSetupKit::removesOnlyListedFilesInsideTheFolder() {
    TempHome home;
    const QString dir = home.data + "/Tessaly Quillon II";
    const QString outside = home.home + "/Documents";
    QVERIFY(writeFile(outside + "/a.txt", "keep"));
    QVERIFY(writeFile(outside + "/in/b.txt", "keep"));
    QVERIFY(writeFile(dir + "/Tesquil_120", "x"));
    QVERIFY(writeFile(dir + "/Help/TQIIHelp.Htm", "x"));
    QVERIFY(writeFile(dir + "/Unlisted.dat", "x"));
    // A link inside the folder that leads outside: "LinkedDir/b.txt" has no ".." in it and still
    // names Documents/in/b.txt, so looking at the entry's text alone would let it through.
    QVERIFY(QFile::link(outside + "/in", dir + "/LinkedDir"));
    // The link itself may go, since it lies in the folder and is listed; its target a.txt has to
    // stay.
    QVERIFY(QFile::link(outside + "/a.txt", dir + "/LinkedFile"));
    // Listed below as a File although it is a folder, and expected to stay even though it is
    // empty.
    QVERIFY(QDir().mkpath(dir + "/Sounds"));
    // The line ends are mixed on purpose. The folder lies three levels below the home, in
    // .local/share, so "../../../Documents/a.txt" is exactly the file written above; the entry
    // after it names a file outside by its absolute path.
    QVERIFY(writeFile(dir + "/ST6UNST.LOG", "Title: \"Tessaly Quillon II\"\r\n"
                                            "File: Tesquil_120\r\n"
                                            "File: Help/TQIIHelp.Htm\n"
                                            "File: ../../../Documents/a.txt\n"
                                            "File: " +
                                                (outside + "/in/b.txt").toUtf8() +
                                                "\n"
                                                "File: LinkedDir/b.txt\n"
                                                "File: LinkedFile\n"
                                                "File: Sounds\n"
                                                "File: Missing.wav\n"));
    const QString launcher = home.data + "/applications/tessaly-quillon-ii.desktop";
    const QString icon = home.data + "/icons/hicolor/256x256/apps/tessaly-quillon-ii.png";
    QVERIFY(writeFile(launcher, "[Desktop Entry]\n") && writeFile(icon, "png"));
    // A record of another program, which has to survive the removal of TQ.
    home.record("Other", "Another Program", "Other", home.home + "/other");
    home.record("TQ", kTitle, "TQRev12", dir);
    InstalledPrograms programs = home.programs();
    QVERIFY(programs.setValue("TQ", InstalledPrograms::kLauncher, launcher));
    QVERIFY(programs.setValue("TQ", InstalledPrograms::kIcon, icon));

    QString error;
    // The result is 0 although Missing.wav does not exist and several entries are passed over: a
    // skipped entry does not make the removal fail.
    QCOMPARE(SetupKit::uninstall({"-n", dir + "/ST6UNST.LOG", "-f", "-q"}, programs, &error), 0);
    // Gone are Tesquil_120, Help/TQIIHelp.Htm and the link LinkedFile. The kit leaves the log
    // itself, the unlisted file and even the emptied Help folder.
    QCOMPARE(treeOf(dir), QStringList({"Help/", "LinkedDir@", "ST6UNST.LOG", "Sounds/", "Unlisted.dat"}));
    QCOMPARE(treeOf(outside), QStringList({"a.txt", "in/", "in/b.txt"}));
    QVERIFY(!QFileInfo::exists(launcher));
    QVERIFY(!QFileInfo::exists(icon));
    QCOMPARE(programs.keyNames(), QStringList{"Other"});
}

// Runs the same log twice, first with a record that names another folder and then with one that
// names the log's own folder.
void TestSetupKit::folderThatIsNotRecordedIsLeftAlone() {
    TempHome home;
    const QString dir = home.home + "/elsewhere";
    QVERIFY(writeFile(dir + "/ST6UNST.LOG", "Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n"));
    QVERIFY(writeFile(dir + "/Tesquil_120", "x"));
    const QString launcher = home.home + "/Desktop/precious.desktop";
    QVERIFY(writeFile(launcher, "keep"));
    home.record("TQ", kTitle, "TQRev12", home.data + "/Tessaly Quillon II");
    InstalledPrograms programs = home.programs();
    QVERIFY(programs.setValue("TQ", InstalledPrograms::kLauncher, launcher));

    // The log is well formed and its title matches the record, but the recorded install location
    // is a different folder. That alone has to stop the removal, with files and record untouched.
    QVERIFY(SetupKit::uninstall({"-n", dir + "/ST6UNST.LOG", "-f", "-q"}, programs) != 0);
    QVERIFY(QFileInfo::exists(dir + "/Tesquil_120"));
    QCOMPARE(programs.keyNames(), QStringList{"TQ"});

    // Its own folder, but a launcher outside the launchers' folder: only the log's files go.
    QVERIFY(programs.setValue("TQ", InstalledPrograms::kInstallLocation, dir));
    // The recorded launcher lies in Desktop and not in the data home's applications folder, so the
    // removal may not follow the record to it. The call also shows that "-n" with its path is
    // enough without "-f" and "-q".
    QCOMPARE(SetupKit::uninstall({"-n", dir + "/ST6UNST.LOG"}, programs), 0);
    QVERIFY(!QFileInfo::exists(dir + "/Tesquil_120"));
    QVERIFY(QFileInfo::exists(launcher));
    QVERIFY(programs.keyNames().isEmpty());
}

void TestSetupKit::usageWithoutLogPath() {
    TempHome home;
    InstalledPrograms programs = home.programs();
    QString error;
    // The error text is optional: this call asks for it, the next one passes no pointer and has to
    // cope without.
    QVERIFY(SetupKit::uninstall({"-f", "-q"}, programs, &error) != 0);
    QVERIFY(error.contains("usage"));
    // "-n" is the last argument here, so no path follows it, and the call is refused like one
    // without "-n".
    QVERIFY(SetupKit::uninstall({"-f", "-n"}, programs) != 0);
}

// Installs once and checks each thing the removal later depends on: the files, the log, the kit's
// uninstaller, the record, the launcher and the icon. After that it tries a repeated install, a
// second folder, and folders and sources that have to be refused.
void TestSetupKit::installWritesWhatTheUninstallerReads() {
    TempHome home;
    const QString from = home.home + "/build/bin";
    // Each file holds its own name, so a copy can be told by its bytes, as ST6UNST is below.
    // Swapstep is left out to provoke the note, and demo-setup is there to show that not
    // everything in the build folder gets installed.
    for (const char* name : {"Tesquil_120", "Tesquil_120.minisig", "HNUninstall", "ST6UNST",
                             "Help/TQIIHelp.Htm", "Sounds/Win.wav", "demo-setup"})
        QVERIFY(writeFile(from + u'/' + QString::fromLatin1(name), name));
    QVERIFY(
        QFile::setPermissions(from + "/Tesquil_120", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Blanks, double quotes and a dollar sign in the folder's name put the record and the
    // launcher's Exec line to the test.
    const QString dir = home.home + "/Programs/Tessaly \"Quillon\" $II";
    InstalledPrograms programs = home.programs();

    // "png" is the content of the icon and is read back from the icon file below.
    const SetupKit::InstallResult result = SetupKit::install(from, dir, programs, "png");
    QVERIFY2(result.ok, qPrintable(result.notes.join("; ")));
    // A program that was not built is a note and no failure, so ok and a note go together.
    QCOMPARE(result.notes, QStringList{"Swapstep is not built: skipped"});
    QCOMPARE(treeOf(dir), QStringList({"HNUninstall", "Help/", "Help/TQIIHelp.Htm", "ST6UNST.LOG", "Sounds/",
                                       "Sounds/Win.wav", "Tesquil_120", "Tesquil_120.minisig"}));
    QVERIFY(QFileInfo(dir + "/Tesquil_120").isExecutable());
    // The entries have an order of their own, not the alphabetical one of treeOf. The log lists
    // neither itself nor ST6UNST, which is not in the program's folder at all but at
    // kitUninstaller().
    QCOMPARE(readFile(dir + "/ST6UNST.LOG"), QByteArray("Title: \"Tessaly Quillon II\"\n"
                                                        "File: Tesquil_120\n"
                                                        "File: Tesquil_120.minisig\n"
                                                        "File: HNUninstall\n"
                                                        "File: Help/TQIIHelp.Htm\n"
                                                        "File: Sounds/Win.wav\n"));
    QCOMPARE(readFile(programs.kitUninstaller()), QByteArray("ST6UNST"));
    QCOMPARE(programs.keyNames(), QStringList{"Tessaly Quillon II"});
    const QString key = result.keyName;
    QCOMPARE(programs.value(key, InstalledPrograms::kDisplayName), std::optional<QString>(kTitle));
    QCOMPARE(programs.value(key, InstalledPrograms::kProgRegKey), std::optional<QString>("TQRev12"));
    QCOMPARE(programs.value(key, InstalledPrograms::kInstallLocation), std::optional<QString>(dir));
    QVERIFY(QFileInfo::exists(programs.cacheEntry(key)));
    const QString launcher = programs.value(key, InstalledPrograms::kLauncher).value_or(QString());
    const QString icon = programs.value(key, InstalledPrograms::kIcon).value_or(QString());
    QCOMPARE(launcher, home.data + "/applications/tessaly-quillon-ii.desktop");
    QCOMPARE(icon, home.data + "/icons/hicolor/256x256/apps/tessaly-quillon-ii.png");
    QCOMPARE(readFile(icon), QByteArray("png"));
    // The line breaks on both sides make the whole Exec line count, so extra arguments after the
    // path would fail here.
    QVERIFY(
        readFile(launcher).contains("\nExec=" + SetupKit::desktopExec(dir + "/Tesquil_120").toUtf8() + "\n"));
    // The desktop matches the program's windows (class Tesquil_120) to the launcher.
    QVERIFY(readFile(launcher).contains("\nStartupWMClass=Tesquil_120\n"));

    // Again into the same folder: the same record; into another: a record of its own.
    QVERIFY(SetupKit::install(from, dir, programs, "png").ok);
    QCOMPARE(programs.keyNames(), QStringList{"Tessaly Quillon II"});
    // The title is already taken as a key by an install in another folder, so this one gets a
    // number after it.
    const SetupKit::InstallResult second = SetupKit::install(from, home.home + "/Second", programs, "png");
    QVERIFY(second.ok);
    QCOMPARE(second.keyName, QStringLiteral("Tessaly Quillon II #2"));
    QCOMPARE(programs.keyNames(), QStringList({"Tessaly Quillon II", "Tessaly Quillon II #2"}));

    // Not into the home folder or above it, which the uninstaller would never clean.
    qputenv("HOME", home.home.toUtf8());
    // The second path is not the home's own text but resolves to its parent, so comparing the
    // strings alone would not catch it.
    for (const QString& wrong : {home.home, home.home + "/..", QStringLiteral("/")})
        QVERIFY(!SetupKit::install(from, wrong, programs, "png").ok);
    // The refusal has to come before the first write, or a log would now lie in the home folder.
    QVERIFY(!QFileInfo::exists(home.home + "/ST6UNST.LOG"));

    // Without the main program there is nothing to install.
    QVERIFY(!SetupKit::install(home.home + "/nothing", home.home + "/Third", programs, "png").ok);
    // The target folder is not even made: the source is checked before anything is created.
    QVERIFY(!QFileInfo::exists(home.home + "/Third"));
}

// Only a folder that is new, empty or marked by this program's own log may be installed into. The
// entries are short codes that the test below turns into files.
void TestSetupKit::installRefusesAFolderHoldingOtherFiles_data() {
    QTest::addColumn<QStringList>("holds"); // files in the folder before the install; "@x": a symlink to x
    QTest::addColumn<QString>("why");       // the start of the refusal; empty: installed
    QTest::newRow("a new folder") << QStringList{} << QString();
    QTest::newRow("an empty folder") << QStringList{"."} << QString();
    // The log with the right title marks an earlier install, and then other files beside it are no
    // reason to refuse.
    QTest::newRow("an earlier install, used")
        << QStringList{"ST6UNST.LOG", "Auction Items.dat", "notes.txt"} << QString();
    QTest::newRow("the user's files")
        << QStringList{"letter.txt", "Photos/cat.jpg"} << "already holds other files";
    QTest::newRow("a hidden file alone") << QStringList{".profile"} << "already holds other files";
    // The file's name alone does not count: the title inside has to be this program's.
    QTest::newRow("another program's setup log")
        << QStringList{"other:ST6UNST.LOG"} << "already holds other files";
    // Writing a log through such a link would change the file it points to, so a link does not
    // pass for an earlier install.
    QTest::newRow("the setup log as a symlink") << QStringList{"@ST6UNST.LOG"} << "already holds other files";
    QTest::newRow("a file in its place") << QStringList{"!"} << "is not a folder";
}

// Builds the row's folder as Documents and installs into Programs/TQ, which is a link to it. An
// accepted install has to leave the older files as they were, and a refused one has to leave no
// trace.
void TestSetupKit::installRefusesAFolderHoldingOtherFiles() {
    QFETCH(QStringList, holds);
    QFETCH(QString, why);
    TempHome home;
    const QString from = home.home + "/build/bin";
    for (const char* name : {"Tesquil_120", "HNUninstall", "ST6UNST", "Help/TQIIHelp.Htm"})
        QVERIFY(writeFile(from + u'/' + QString::fromLatin1(name), name));
    const QString dir = home.home + "/Programs/TQ";
    // Reached through a symlink, as a user's own folder may be.
    const QString target = home.home + "/Documents";
    // "." makes the bare folder, "!" a file where the folder should be, "@x" a link named x, and
    // "other:x" a log with another title, where mid(6) cuts off the six characters of "other:". A
    // plain ST6UNST.LOG gets this program's title; the remaining names are files holding "mine".
    for (const QString& h : holds) {
        if (h == ".")
            QVERIFY(QDir().mkpath(target));
        else if (h == "!")
            QVERIFY(writeFile(target, "a file"));
        else if (h.startsWith('@'))
            QVERIFY(QDir().mkpath(target) && QFile::link(from + "/Tesquil_120", target + u'/' + h.mid(1)));
        else if (h.startsWith("other:"))
            QVERIFY(writeFile(target + u'/' + h.mid(6), "Title: \"Another Program\"\n"));
        else if (h == "ST6UNST.LOG")
            QVERIFY(writeFile(target + u'/' + h, "Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n"));
        else
            QVERIFY(writeFile(target + u'/' + h, "mine"));
    }
    QVERIFY(QDir().mkpath(home.home + "/Programs"));
    // Without entries no link is made, so dir does not exist and the install has to create it.
    if (!holds.isEmpty()) QVERIFY(QFile::link(target, dir));
    // In the row "!" the target is a file and this list is empty before and after, so there the
    // checks of the record and the kit carry the test.
    const QStringList before = treeOf(target);
    InstalledPrograms programs = home.programs();

    const SetupKit::InstallResult result = SetupKit::install(from, dir, programs, "png");
    QCOMPARE(result.ok, why.isEmpty());
    if (why.isEmpty()) {
        QVERIFY(QFileInfo::exists(dir + "/Tesquil_120"));
        // The log is left out because a new install writes its own, and "." is no file.
        for (const QString& h : holds)
            if (h != "." && h != "ST6UNST.LOG") QCOMPARE(readFile(dir + u'/' + h), QByteArray("mine"));
        return;
    }
    QCOMPARE(result.notes.size(), 1);
    // The refusal names the folder by the path the caller gave, not by the target of the link.
    QVERIFY2(result.notes.first().startsWith(dir + u' ' + why), qPrintable(result.notes.first()));
    // Nothing was written: not into the folder, not a record.
    QCOMPARE(treeOf(target), before);
    QCOMPARE(programs.keyNames(), QStringList{});
    QVERIFY(!QFileInfo::exists(programs.kitUninstaller()));
}

// The log lies in the home folder and the record names that same folder, so the two agree and
// would allow the removal. Only the comparison with the home folder can stop it here.
void TestSetupKit::kitNeverCleansTheHomeFolder() {
    TempHome home;
    // Makes the temporary folder the home of this process; otherwise it would be an ordinary
    // install folder to the kit, and the listed files could go.
    qputenv("HOME", home.home.toUtf8());
    QVERIFY(writeFile(home.home + "/ST6UNST.LOG", "Title: \"Tessaly Quillon II\"\n"
                                                  "File: notes.txt\nFile: Documents/letter.txt\n"));
    QVERIFY(writeFile(home.home + "/notes.txt", "mine"));
    QVERIFY(writeFile(home.home + "/Documents/letter.txt", "mine"));
    home.record("TQ", kTitle, "TQRev12", home.home);
    InstalledPrograms programs = home.programs();
    QString error;
    QVERIFY(SetupKit::uninstall({"-n", home.home + "/ST6UNST.LOG", "-f", "-q"}, programs, &error) != 0);
    QVERIFY2(error.contains("home folder"), qPrintable(error));
    QVERIFY(QFileInfo::exists(home.home + "/notes.txt"));
    QVERIFY(QFileInfo::exists(home.home + "/Documents/letter.txt"));
    QCOMPARE(programs.keyNames(), QStringList{"TQ"});
}

void TestSetupKit::removalLeavesNoFolderTheInstallMade_data() {
    QTest::addColumn<QStringList>("before"); // folders under the data home before the install
    QTest::newRow("none") << QStringList{};
    // mkpath also makes "icons" on the way to "icons/hicolor", so three of the five folders
    // checked below exist before the install and two do not.
    QTest::newRow("the desktop's own") << QStringList{"applications", "icons/hicolor"};
}

// The launcher's and the icon's folders that the install made go with the removal when they are
// left empty; folders that were there before stay, and so does a folder with a file of another.
void TestSetupKit::removalLeavesNoFolderTheInstallMade() {
    QFETCH(QStringList, before);
    TempHome home;
    const QString from = home.home + "/build/bin";
    // These two files are enough for an install to succeed; the others are not needed for the
    // launcher and icon folders.
    for (const char* name : {"Tesquil_120", "ST6UNST"})
        QVERIFY(writeFile(from + u'/' + QString::fromLatin1(name), name));
    for (const QString& folder : before)
        QVERIFY(QDir().mkpath(home.data + u'/' + folder));
    InstalledPrograms programs = home.programs();
    const QString dir = home.home + "/Programs/TQ";
    QVERIFY(SetupKit::install(from, dir, programs, "png").ok);
    // Again into the same folder: what the first install made stays recorded.
    QVERIFY(SetupKit::install(from, dir, programs, "png").ok);
    // Another install's launcher keeps the folder it lies in.
    const QString other = home.home + "/Programs/Other";
    QVERIFY(SetupKit::install(from, other, programs, "png").ok);
    // The folders from the data home down to where the launcher and the icon lie.
    const QStringList made{"applications", "icons", "icons/hicolor", "icons/hicolor/256x256",
                           "icons/hicolor/256x256/apps"};
    QString error;
    QCOMPARE(SetupKit::uninstall({"-n", dir + "/ST6UNST.LOG", "-f", "-q"}, programs, &error), 0);
    // After the first removal all five have to stay in both rows, because the install in
    // Programs/Other still uses them.
    for (const QString& folder : made)
        QVERIFY2(QFileInfo(home.data + u'/' + folder).isDir(), qPrintable(folder));
    QCOMPARE(SetupKit::uninstall({"-n", other + "/ST6UNST.LOG", "-f", "-q"}, programs, &error), 0);
    for (const QString& folder : made) {
        // A folder was there before if it is listed or lies above a listed one: "icons" counts
        // because "icons/hicolor" starts with "icons/". The added slash keeps a name that merely
        // begins alike from counting.
        const bool wasThere = std::any_of(before.cbegin(), before.cend(), [&](const QString& b) {
            return b == folder || b.startsWith(folder + u'/');
        });
        QVERIFY2(QFileInfo::exists(home.data + u'/' + folder) == wasThere, qPrintable(folder));
    }
    // The data home itself is kept in both rows, also in "none", where the test did not make it.
    QVERIFY(QFileInfo(home.data).isDir());
}

// The expected texts carry two layers of escaping. Within quotes, Exec needs a backslash before a
// double quote, a dollar sign, a backtick or a backslash; the desktop file's string format then
// needs each backslash doubled. So a dollar sign ends up behind two backslashes, and a single
// backslash becomes four. The C++ literals double them once more.
void TestSetupKit::desktopExecQuotesThePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("blanks") << "/home/a b/Tesquil_120"
                            << "\"/home/a b/Tesquil_120\"";
    QTest::newRow("quote, dollar, backtick") << "/x\"$`/T"
                                             << "\"/x\\\\\"\\\\$\\\\`/T\"";
    QTest::newRow("backslash") << "/x\\y/T"
                               << "\"/x\\\\\\\\y/T\"";
    // A percent sign starts a field code in Exec, so a literal one is written twice. The path is
    // put in quotes here too, although it has no blank.
    QTest::newRow("percent") << "/100%/T"
                             << "\"/100%%/T\"";
}

void TestSetupKit::desktopExecQuotesThePath() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(SetupKit::desktopExec(path), exec);
}

// Starts only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSetupKit)
#include "tst_setupkit.moc"
