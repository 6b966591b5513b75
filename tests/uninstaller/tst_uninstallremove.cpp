#include "FakeKeyVault.h"
#include "UninstallFixture.h"
#include "platform/Protector.h"
#include "uninstaller/Uninstall.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace Uninstaller;

namespace {
// Also the title install() puts in the record, and the same words as in the log's Title line.
const QString kTitle = QStringLiteral("Tessaly Quillon II");
// removeWith() returns the window's last text, so these two must match it to the letter.
const QString kSuccess = QStringLiteral("Tessaly Quillon II has been successfully removed!");
const QString kIncomplete = QStringLiteral("Tessaly Quillon II could not be removed completely!");

// The kit's uninstaller for tests: stores its argv and deletes what its delete list names, and
// empties the files its empty list names; its notes lie in a folder outside the kit's.
QByteArray recordingKit(const QString& notes) {
    // The path stands in single quotes, so it must not hold one itself. `IFS= read -r` keeps
    // spaces and backslashes in the listed names as they are. The script ends with 7, yet tests in
    // which it runs expect kSuccess: the kit's exit code does not decide the result.
    return "#!/bin/sh\n"
           "dir='" +
           notes.toUtf8() +
           "'\n"
           "printf '%s\\n' \"$0\" \"$@\" > \"$dir/argv\"\n"
           "while IFS= read -r f; do rm -rf -- \"$f\"; done < \"$dir/delete.list\"\n"
           "if [ -f \"$dir/empty.list\" ]; then\n"
           "  while IFS= read -r f; do : > \"$f\"; done < \"$dir/empty.list\"\n"
           "fi\n"
           "exit 7\n";
}

// An autostart entry as File > Auto Run writes it, starting the program in `folder`.
QByteArray autostartFor(const QString& folder) {
    // The folder appears twice, in the variable and in the program's path, and both name the same
    // install.
    return "[Desktop Entry]\nType=Application\nName=Tessaly Quillon II\nExec=env \"TQ_PROGRAM_DIR=" +
           folder.toUtf8() + "\" \"" + folder.toUtf8() + "/Tesquil_120\"\nTerminal=false\n";
}
} // namespace

// Qt Test runs init() before and cleanup() after each test, and for a test with a _data() slot
// around each of its rows. Rows therefore share nothing on disk; vault_ outlives them and is
// emptied by hand.
class TestUninstallRemove : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void mayCleanFolder_data();
    void mayCleanFolder();
    void folderStates();
    void kitFilesAreKept();
    void theResultHasAButtonThatClosesIt_data();
    void theResultHasAButtonThatClosesIt();
    void onlyTheProgramsOwnFilesGo();
    void usersFilesInHelpSoundsAndSavedItemsStay();
    void onlyThePagesOfTheListsItemsGo_data();
    void onlyThePagesOfTheListsItemsGo();
    void foldersNestedTwoDeep();
    void symlinkToAFolderOutside();
    void noDirectoryKeepsTheCacheEntry();
    void directoryEmpty();
    void homeFolderIsNeverTouched();
    void settingsAndKeyGoOrStay_data();
    void settingsAndKeyGoOrStay();
    void refusedSettingsNameDeletesNothing();
    void shortAppDirSkipsTheCleanUp();
    void autostartEntryGoesWithTheProgram_data();
    void autostartEntryGoesWithTheProgram();
    void lastInstallLeavesNothing_data();
    void lastInstallLeavesNothing();

private:
    // A program folder as the install leaves it, with its record, cache entry, settings and key.
    void install(const QString& folder);
    // Deleted by the kit when it runs.
    void kitDeletes(const QStringList& paths);
    // Loads on the log, picks the option and clicks Remove; the text the window ends with.
    // closeAtResult: the result's Close button is clicked as soon as it shows (or Esc pressed).
    QString removeWith(const QString& logPath, bool full = true, bool closeAtResult = false,
                       bool byEsc = false);
    QStringList kitArgv() const;

    // Held by pointer so that init() can replace it and cleanup() can drop it between rows.
    std::unique_ptr<TempHome> home_;
    QString notes_; // the recording kit's
    QString dir_;
    // For the install recorded as "TQ"; whether it is left after a removal shows if the clean-up
    // got that far.
    QString cacheEntry_;
    // Its base name is the settings name install() records, "TQRev12".
    QString settingsFile_;
    QString keyFile_;
    // The keyring, holding a copy of the key under the program's entry.
    FakeKeyVault vault_;
    // Asked of Protector in init(), so the tests follow its naming instead of repeating it.
    QString vaultEntry_;
};

// The paths set here depend on the new TempHome, so it has to be made first.
void TestUninstallRemove::init() {
    home_ = std::make_unique<TempHome>();
    dir_ = home_->data + "/Tessaly Quillon II";
    cacheEntry_ = home_->programs().cacheEntry("TQ");
    settingsFile_ = home_->settingsFolder() + "/TQRev12.ini";
    keyFile_ = Protector(home_->settingsFolder()).keyFile();
    vaultEntry_ = Protector(home_->settingsFolder()).vaultEntry();
    // The fake keyring is a member of the test object, so entries of the row before would still be
    // in it.
    vault_.entries.clear();
    const QString kit = home_->programs().kitUninstaller();
    notes_ = home_->home + "/kit-notes";
    QVERIFY(QDir().mkpath(notes_));
    QVERIFY(writeFile(kit, recordingKit(notes_)));
    // Without the execute bit the script could not be started as a program.
    QVERIFY(QFile::setPermissions(kit, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Writes a delete list that names nothing, so the script has a file to read in tests that
    // never call kitDeletes().
    kitDeletes({});
}

void TestUninstallRemove::cleanup() {
    home_.reset();
}

// Works for any folder, which homeFolderIsNeverTouched() uses to install into the home itself.
// Calling it again would overwrite the same files, and tests that need another log or list write
// theirs afterwards.
void TestUninstallRemove::install(const QString& folder) {
    QVERIFY(writeFile(folder + "/ST6UNST.LOG", "Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n"));
    QVERIFY(writeFile(folder + "/Tesquil_120", "program"));
    QVERIFY(writeFile(folder + "/Help/TQIIHelp.Htm", "help"));
    // The list names item 123, the backup item 456: their pages are the program's.
    QVERIFY(writeFile(folder + "/Auction Items.dat", itemListOf({"123"})));
    QVERIFY(writeFile(folder + "/Saved Items/Auction Items.bak", itemListOf({"456"})));
    // The settings name and the folder must agree with settingsFile_ and with where the files were
    // just written; the removal finds both through this record.
    home_->record("TQ", kTitle, "TQRev12", folder);
    QVERIFY(writeFile(cacheEntry_, "entry"));
    QVERIFY(writeFile(settingsFile_, "[Options]\nA=1\n"));
    bool ok = false;
    // The encrypted text is not needed. The call is made because protecting something creates the
    // key file, which is checked two lines down.
    Protector(home_->settingsFolder()).protect("secret", &ok);
    QVERIFY(ok);
    QVERIFY(QFileInfo::exists(keyFile_));
    // Two entries, so the tests can tell the removal of the program's own entry from a wipe of the
    // whole keyring.
    vault_.entries.insert(vaultEntry_, "key");
    vault_.entries.insert("protector key of another folder", "other");
}

void TestUninstallRemove::kitDeletes(const QStringList& paths) {
    // One path per line. The last one needs its newline too, since the shell's read reports
    // failure on an unfinished line and the loop would skip it. An empty list gives one blank
    // line, and `rm -rf -- ""` deletes nothing.
    QVERIFY(writeFile(notes_ + "/delete.list", (paths.join(u'\n') + u'\n').toUtf8()));
}

QStringList TestUninstallRemove::kitArgv() const {
    // The script's own path comes first, then its arguments, one per line. Skipping empty parts
    // drops the piece after the last newline and makes the result an empty list when the kit never
    // ran, which homeFolderIsNeverTouched() relies on.
    return QString::fromUtf8(readFile(notes_ + "/argv")).split(u'\n', Qt::SkipEmptyParts);
}

// Returns the closing text, or a short phrase for the step that went wrong, so a failed QCOMPARE
// against kSuccess or kIncomplete shows where it stopped.
QString TestUninstallRemove::removeWith(const QString& logPath, bool full, bool closeAtResult, bool byEsc) {
    FakeClock clock;
    RecordingDialogs dialogs;
    Uninstaller::Places places = home_->places();
    // The window then works on the keyring whose entries the tests look at.
    places.vault = &vault_;
    Uninstall window(places, clock, dialogs);
    int ended = 0;
    // Counts the calls instead of ending the test program; one removal must end exactly once.
    window.setEndProgram([&] { ++ended; });
    // The log path is handed over in double quotes, since the folder names here contain spaces.
    if (!window.Form_Load({u'"' + logPath + u'"'})) return QStringLiteral("not loaded");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return QStringLiteral("not shown");
    qint64 clickedAt = -1;
    // The hook acts while the removal is still under way, because the click on Remove further down
    // does not return before the window has ended. It looks for a visible button labelled "Close"
    // and uses it once: after that clickedAt is no longer negative.
    if (closeAtResult)
        clock.onTheWire = [&] {
            auto* close = window.DoneFrame->findChild<QPushButton*>();
            if (clickedAt < 0 && close && close->isVisible() && close->text() == QLatin1String("Close")) {
                // Read before the click, so the time the window takes to end is measured from
                // here.
                clickedAt = clock.monotonicMs();
                if (byEsc)
                    QTest::keyClick(close, Qt::Key_Escape);
                else
                    QTest::mouseClick(close, Qt::LeftButton);
            }
            return false;
        };
    // Index 0 is the full removal, index 1 keeps the settings.
    QTest::mouseClick(window.RemoveOpt[full ? 0 : 1], Qt::LeftButton);
    // Everything happens inside this call, both pauses included, so the checks below need no
    // waiting.
    QTest::mouseClick(window.Remove, Qt::LeftButton);
    // The hook refers to clickedAt, which is destroyed before window and clock are; it must not be
    // called after this function starts to leave.
    clock.onTheWire = nullptr;
    // Ended once, hidden, and without having raised a dialog.
    if (ended != 1 || window.isVisible() || !dialogs.shown.isEmpty())
        return QStringLiteral("did not end alone");
    // The window is hidden by now, so isVisible() would be false for both frames. isVisibleTo()
    // tells whether a frame would show if the window did.
    if (!window.DoneFrame->isVisibleTo(&window) || window.MainFrame->isVisibleTo(&window))
        return QStringLiteral("frames not swapped");
    // A clickedAt still at -1, when no button turned up, fails the first check as well. With a
    // click at 2000 the clock must read less than 3000 afterwards, whereas sitting out the second
    // pause would take it to 5000.
    if (closeAtResult) {
        // The first pause, then the end at the click, not three seconds later.
        if (clickedAt < 2000) return QStringLiteral("no Close button under the result");
        if (clock.monotonicMs() >= clickedAt + 1000) return QStringLiteral("the click did not close it");
    } else if (clock.monotonicMs() < 5000) {
        // Both pauses, 2 s and 3 s, on the clock.
        return QStringLiteral("no pauses");
    }
    return window.ProgLab->text();
}

// Rows that expect false spoil one condition and keep the others where they can: the home folder
// row, for instance, has the program in it and a matching install location, so only being the home
// can refuse it.
void TestUninstallRemove::mayCleanFolder_data() {
    QTest::addColumn<QString>("appDir"); // "@" is the temporary home
    QTest::addColumn<QString>("installLocation");
    QTest::addColumn<QString>("holds");
    QTest::addColumn<bool>("may");
    QTest::newRow("its own folder") << "@/prog"
                                    << "@/prog"
                                    << "Tesquil_120" << true;
    // The install location ends in a slash here and must still count as the same folder.
    QTest::newRow("the updater alone") << "@/prog"
                                       << "@/prog/"
                                       << "Swapstep" << true;
    QTest::newRow("by a symlink to it") << "@/link"
                                        << "@/prog"
                                        << "Tesquil_120" << true;
    QTest::newRow("with dots in the path") << "@/prog/../prog"
                                           << "@/prog"
                                           << "Tesquil_120" << true;
    QTest::newRow("another install location") << "@/prog"
                                              << "@/other"
                                              << "Tesquil_120" << false;
    QTest::newRow("no install location") << "@/prog"
                                         << ""
                                         << "Tesquil_120" << false;
    QTest::newRow("neither program in it") << "@/prog"
                                           << "@/prog"
                                           << "Readme" << false;
    // Names are compared with case, so this file does not make the folder the program's.
    QTest::newRow("the program name in another case") << "@/prog"
                                                      << "@/prog"
                                                      << "tesquil_120" << false;
    QTest::newRow("the home folder") << "@/me"
                                     << "@/me"
                                     << "Tesquil_120" << false;
    QTest::newRow("above the home folder") << "@"
                                           << "@"
                                           << "Tesquil_120" << false;
    // Holds nothing, so the test does not try to write into the real root.
    QTest::newRow("the root") << "/"
                              << "/"
                              << "" << false;
    // Holds nothing either, as writing a file would create the folder that has to be missing.
    QTest::newRow("missing folder") << "@/gone"
                                    << "@/gone"
                                    << "" << false;
}

void TestUninstallRemove::mayCleanFolder() {
    QFETCH(QString, appDir);
    QFETCH(QString, installLocation);
    QFETCH(QString, holds);
    QFETCH(bool, may);
    const QString root = home_->home;
    QVERIFY(QDir().mkpath(root + "/prog") && QDir().mkpath(root + "/other"));
    // In the symlink row the program file is written through this link and lands in prog.
    QVERIFY(QFile::link(root + "/prog", root + "/link"));
    QVERIFY(QDir().mkpath(root + "/me"));
    // replace() changes the string it is called on, hence the copy. "@/prog/../prog" becomes the
    // temporary home followed by "/prog/../prog", dots and all.
    const QString dir = QString(appDir).replace(u'@', root);
    if (!holds.isEmpty()) QVERIFY(writeFile(dir + u'/' + holds, "x"));
    // The user's home is "@/me" here.
    QCOMPARE(Uninstaller::mayCleanFolder(dir, QString(installLocation).replace(u'@', root), root + "/me"),
             may);
}

// Goes through the four states by building one small folder for each.
void TestUninstallRemove::folderStates() {
    const QString root = home_->home;
    QCOMPARE(ChkForFiles(root + "/none"), FolderState::NoDirectory);
    QVERIFY(writeFile(root + "/file", "x"));
    // A plain file at the path counts as no directory, the same as nothing at all.
    QCOMPARE(ChkForFiles(root + "/file"), FolderState::NoDirectory);
    QVERIFY(QDir().mkpath(root + "/empty"));
    QCOMPARE(ChkForFiles(root + "/empty"), FolderState::DirectoryEmpty);
    QVERIFY(QDir().mkpath(root + "/a/sub"));
    // Only a subfolder and no file in it: FolderExists, not DirectoryEmpty.
    QCOMPARE(ChkForFiles(root + "/a"), FolderState::FolderExists);
    QVERIFY(writeFile(root + "/b/.hidden", "x"));
    // A hidden file counts like any other, so a folder holding one is not taken for empty.
    QCOMPARE(ChkForFiles(root + "/b"), FolderState::FileExists);
    QVERIFY(QDir().mkpath(root + "/c"));
    QVERIFY(QFile::link(root + "/empty", root + "/c/link"));
    QCOMPARE(ChkForFiles(root + "/c"), FolderState::FileExists); // a symlink is not a folder to go into
    QCOMPARE(folderStateName(FolderState::DirectoryEmpty), QStringLiteral("DirectoryEmpty"));
}

// The result shows a button that closes the window at once; without a click the result goes
// after its three seconds.
void TestUninstallRemove::theResultHasAButtonThatClosesIt_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Close clicked") << false;
    QTest::newRow("Esc") << true;
}

// removeWith() checks the timing; the last line here makes sure that closing early did not cut the
// removal short.
void TestUninstallRemove::theResultHasAButtonThatClosesIt() {
    QFETCH(bool, byEsc);
    install(dir_);
    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG", true, true, byEsc), kSuccess);
    QVERIFY(!QFileInfo::exists(dir_ + "/Tesquil_120"));
}

void TestUninstallRemove::kitFilesAreKept() {
    install(dir_);
    QVERIFY(writeFile(dir_ + "/ST6UNST.001", "kit"));
    QVERIFY(writeFile(dir_ + "/st6unst.002", "not the kit's: case counts"));
    QVERIFY(writeFile(dir_ + "/Help/ST6UNST.003", "inside Help and not the install's: kept"));
    // The kit deletes the program alone and leaves its log, so the log's going is the clean-up's
    // work.
    kitDeletes({dir_ + "/Tesquil_120"});

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    // The first item is the script's own path, since it stores $0 ahead of its arguments.
    QCOMPARE(kitArgv(),
             QStringList({home_->programs().kitUninstaller(), "-n", dir_ + "/ST6UNST.LOG", "-f", "-q"}));
    // The setup log goes with the program; other files of the kit's, or named like them, stay.
    QCOMPARE(treeOf(dir_), QStringList({"Help/", "Help/ST6UNST.003", "ST6UNST.001", "st6unst.002"}));
    // The cache entry goes even though files kept the folder from being removed.
    QVERIFY(!QFileInfo::exists(cacheEntry_));
}

void TestUninstallRemove::onlyTheProgramsOwnFilesGo() {
    install(dir_);
    const QStringList own{"Tesquil_120.minisig",
                          "Swapstep",
                          "Swapstep.minisig",
                          "HNUninstall",
                          "HNUninstall.minisig",
                          "Sounds/Win.wav",
                          "Sounds/Win.wav.minisig",
                          "Saved Items/123.html",
                          "Saved Items/123BR.html",
                          "Saved Items/123.html.tmp1z141z3",
                          "Saved Items/456.html",
                          "Saved Items/456BR.html",
                          "Saved Items/Auction Items.bak",
                          "Saved Items/Auction Items.bak.tmp3k9a",
                          "Saved Items/Auction Items.bak.before-damage-20231114-221320",
                          "Auction Items.dat.damaged-20231114-221320",
                          "Auction Items.dat.damaged-20231114-221320-2",
                          "Auction Items.dat.unreadable-20231114-221320",
                          "Auction Items.dat.tmpx7q2",
                          "OperationLog.txt",
                          "Connect.mac",
                          "tessaly-quillon.lock",
                          "UpdateData.dat",
                          "UpdateData.dat.minisig",
                          "UpdateFile1.dat",
                          "UpdateFile12.dat.minisig",
                          "Swapstep.journal",
                          "Swapstep.journal.set-aside-20231114-221320",
                          "Swapstep.journal.set-aside-20231114-221320-2",
                          ".swapstep-a1B2c3",
                          "Help/.swapstep-x9y8z7"};
    // Also the exact tree expected afterwards, so it must stay in treeOf()'s order, with folders
    // ending in a slash and listed before their contents. Sounds/ is absent because nothing of the
    // user's keeps it.
    const QStringList user{".hidden",
                           ".swapstep-mine",
                           "Auction Items.dat.mine",
                           "Documents/",
                           "Documents/letter.txt",
                           "Help/",
                           "Help/Mine/",
                           "Help/Mine/notes.htm",
                           "Saved Items/",
                           "Saved Items/2024.html",
                           "Saved Items/2024BR.html",
                           "Saved Items/789.html.tmpab",
                           "Saved Items/my list.txt",
                           "SellerComments.txt",
                           "Tesquil_120.old",
                           "UpdateFileX.dat",
                           "notes.txt"};
    // The list and backup install() wrote stay as they are: they name the pages.
    for (const QString& f : own + user)
        if (!f.endsWith(u'/') && !QFileInfo::exists(dir_ + u'/' + f))
            QVERIFY(writeFile(dir_ + u'/' + f, "x"));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    // install()'s help page, list, log and program are in neither list, and this comparison shows
    // they went too.
    QCOMPARE(treeOf(dir_), user);
    QVERIFY(!QFileInfo::exists(cacheEntry_));
}

void TestUninstallRemove::usersFilesInHelpSoundsAndSavedItemsStay() {
    // The log written next replaces install()'s. One of its lines ends in CR LF and the others in
    // LF, and the page named on the CR LF line has to be recognised all the same.
    install(dir_);
    // The log names a help page of its own; the kit left it (and the install's others) behind.
    QVERIFY(writeFile(dir_ + "/ST6UNST.LOG", "Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n"
                                             "File: Help/Extra.Htm\r\nFile: Sounds/Extra.wav\n"));
    // Some of these, such as Sounds/Alert.wav, are not in the log and must go nevertheless. A
    // .minisig goes along with the file it belongs to: Win.wav.minisig here, but not
    // mysound.wav.minisig below.
    for (const char* own :
         {"Help/Extra.Htm", "Help/Getting Started.Htm", "Sounds/Extra.wav", "Sounds/Win.wav",
          "Sounds/Alert.wav", "Saved Items/123.html", "Saved Items/Auction Items.bak",
          // what an update installs beside each file
          "Help/Extra.Htm.minisig", "Help/Getting Started.Htm.minisig", "Sounds/Win.wav.minisig",
          "Sounds/Alert.wav.minisig"})
        QVERIFY(writeFile(dir_ + u'/' + QString::fromLatin1(own), "the program's"));
    // Help/TQIIHelp.htm and Sounds/win.WAV differ from the program's files only in case. Both
    // spellings lie side by side in this test, so it needs a file system that tells them apart.
    const QStringList user{"Help/",
                           "Help/TQIIHelp.htm",
                           "Help/mynotes.htm",
                           "Help/mynotes.htm.minisig",
                           "Saved Items/",
                           "Saved Items/my list.txt",
                           "Sounds/",
                           "Sounds/mysound.wav",
                           "Sounds/mysound.wav.minisig",
                           "Sounds/win.WAV"};
    for (const QString& f : user)
        if (!f.endsWith(u'/')) QVERIFY(writeFile(dir_ + u'/' + f, "mine"));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    QCOMPARE(treeOf(dir_), user);
    // The names alone would not show a file of the user's that had been overwritten.
    for (const QString& f : user)
        if (!f.endsWith(u'/')) QCOMPARE(readFile(dir_ + u'/' + f), QByteArray("mine"));
}

void TestUninstallRemove::onlyThePagesOfTheListsItemsGo_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("lists"); // "whole", "missing", "damaged"
    // Two modes by three states of the lists make six rows; what becomes of the pages depends on
    // the lists and not on the mode.
    for (const bool full : {true, false}) {
        const char* mode = full ? "full removal" : "settings kept";
        QTest::addRow("%s, list and backup whole", mode) << full << "whole";
        QTest::addRow("%s, list and backup missing", mode) << full << "missing";
        QTest::addRow("%s, list and backup damaged", mode) << full << "damaged";
    }
}

void TestUninstallRemove::onlyThePagesOfTheListsItemsGo() {
    QFETCH(bool, full);
    QFETCH(QString, lists);
    install(dir_);
    const QString list = dir_ + "/Auction Items.dat", backup = dir_ + "/Saved Items/Auction Items.bak";
    // With no list to name them, 123.html and 456BR.html cannot be told from pages of the user's,
    // so they are expected to stay.
    if (lists == "missing") {
        QVERIFY(QFile::remove(list));
        QVERIFY(QFile::remove(backup));
    }
    // The list loses its last three bytes and the backup gains one. The item numbers may still be
    // readable in them, but a list that is not whole must not decide what gets deleted.
    if (lists == "damaged") {
        QVERIFY(writeFile(list, itemListOf({"123"}).chopped(3)));
        QVERIFY(writeFile(backup, itemListOf({"456"}) + "x"));
    }
    for (const char* page : {"Saved Items/123.html", "Saved Items/456BR.html"})
        QVERIFY(writeFile(dir_ + u'/' + QString::fromLatin1(page), "the program's"));
    // A page of the user's whose name is digits, as the program's are.
    QVERIFY(writeFile(dir_ + "/Saved Items/2024.html", "mine"));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG", full), kSuccess);
    // The list and backup are gone in all rows, so their item numbers have to be read before the
    // files are deleted.
    QStringList left{"Saved Items/", "Saved Items/2024.html"};
    if (lists != "whole")
        left << "Saved Items/123.html"
             << "Saved Items/456BR.html";
    // The pages were appended behind 2024.html, while treeOf() gives "123.html" first.
    left.sort();
    QCOMPARE(treeOf(dir_), left);
    QCOMPARE(readFile(dir_ + "/Saved Items/2024.html"), QByteArray("mine"));
}

void TestUninstallRemove::foldersNestedTwoDeep() {
    install(dir_);
    QVERIFY(writeFile(dir_ + "/Saved Items/123.html", "page"));
    // Item 456 is in the backup list, so this page would go if it lay directly in Saved Items. One
    // folder deeper it stays.
    QVERIFY(writeFile(dir_ + "/Saved Items/Deeper/456.html", "page"));
    QVERIFY(writeFile(dir_ + "/Saved Items/Deeper/Deepest/789.html", "page"));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    // The pages go; a folder inside is the user's and stays, and with it its parent and the
    // program folder.
    QCOMPARE(treeOf(dir_),
             QStringList({"Saved Items/", "Saved Items/Deeper/", "Saved Items/Deeper/456.html",
                          "Saved Items/Deeper/Deepest/", "Saved Items/Deeper/Deepest/789.html"}));
    QVERIFY(!QFileInfo::exists(cacheEntry_));
}

// Links to a folder and to a file, at the top and inside Help. treeOf() marks a link with a
// trailing "@" and does not list what lies behind it.
void TestUninstallRemove::symlinkToAFolderOutside() {
    install(dir_);
    const QString outside = home_->home + "/Documents";
    QVERIFY(writeFile(outside + "/precious.txt", "keep"));
    QVERIFY(writeFile(outside + "/Sub/also.txt", "keep"));
    QVERIFY(QFile::link(outside, dir_ + "/Linked"));
    // This link is what keeps Help in place once the program's page in it is gone.
    QVERIFY(QFile::link(outside, dir_ + "/Help/Linked"));
    QVERIFY(QFile::link(outside + "/precious.txt", dir_ + "/file-link"));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    // The links the user made stay, in Help too; nothing behind them goes.
    QCOMPARE(treeOf(dir_), QStringList({"Help/", "Help/Linked@", "Linked@", "file-link@"}));
    QCOMPARE(treeOf(outside), QStringList({"Sub/", "Sub/also.txt", "precious.txt"}));
    QCOMPARE(readFile(outside + "/precious.txt"), QByteArray("keep"));
}

void TestUninstallRemove::noDirectoryKeepsTheCacheEntry() {
    install(dir_);
    // The kit takes the whole folder, so the clean-up finds none. The removal still counts as a
    // success, but the cache entry stays, unlike in the tests where the folder was there.
    kitDeletes({dir_});
    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    QVERIFY(!QFileInfo::exists(dir_));
    QVERIFY(QFileInfo::exists(cacheEntry_));
}

void TestUninstallRemove::directoryEmpty() {
    install(dir_);
    // Saved Items with the backup list is not named, so the clean-up still has that to remove
    // before the program folder itself can go.
    kitDeletes({dir_ + "/ST6UNST.LOG", dir_ + "/Tesquil_120", dir_ + "/Help", dir_ + "/Auction Items.dat"});
    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    QVERIFY(!QFileInfo::exists(dir_));
    QVERIFY(!QFileInfo::exists(cacheEntry_));
}

// Location and program file match, so only the folder's being the home can stop the removal. The
// window still runs through its pauses and ends as usual, with the other text.
void TestUninstallRemove::homeFolderIsNeverTouched() {
    // A log in the home folder, which even holds a program and is recorded as the install location.
    install(home_->home);
    QVERIFY(writeFile(home_->home + "/notes.txt", "mine"));
    QVERIFY(writeFile(home_->autostartEntry(), autostartFor(home_->home)));
    // Were the kit started after all, this file would be missing from the tree.
    kitDeletes({home_->home + "/notes.txt"});
    // Taken after everything is written, so the comparison also covers the settings, the key file
    // and the autostart entry.
    const QStringList before = treeOf(home_->home);
    QCOMPARE(removeWith(home_->home + "/ST6UNST.LOG"), kIncomplete);
    // Not even the kit ran: nothing was removed, not the folder's files, the settings or the key.
    QCOMPARE(kitArgv(), QStringList{});
    QCOMPARE(treeOf(home_->home), before);
}

void TestUninstallRemove::settingsAndKeyGoOrStay_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("Full Program Removal") << true;
    QTest::newRow("Remove Program, but Save Program Settings") << false;
}

// The lock, settings file, key file and keyring entry share one fate, set by the option. The
// program folder goes either way, and the .ini and keyring entry that belong to others stay either
// way.
void TestUninstallRemove::settingsAndKeyGoOrStay() {
    QFETCH(bool, full);
    install(dir_);
    QVERIFY(writeFile(home_->settingsFolder() + "/Other.ini", "[A]\nb=1\n"));
    // The lock a program that ended left beside the settings (no such process runs).
    const QString lock = home_->settingsFolder() + "/tessaly-quillon.lock";
    QVERIFY(writeFile(lock, "999999\nTesquil_120\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG", full), kSuccess);
    QCOMPARE(QFileInfo::exists(lock), !full);
    QCOMPARE(QFileInfo::exists(settingsFile_), !full);
    QCOMPARE(QFileInfo::exists(keyFile_), !full);
    QCOMPARE(vault_.entries.contains(vaultEntry_), !full);
    QVERIFY(vault_.entries.contains("protector key of another folder"));
    QVERIFY(QFileInfo::exists(home_->settingsFolder() + "/Other.ini"));
    QVERIFY(!QFileInfo::exists(dir_));
}

void TestUninstallRemove::refusedSettingsNameDeletesNothing() {
    install(dir_);
    InstalledPrograms programs = home_->programs();
    // With ".ini" added and taken from the settings folder, this name would lead out of it to
    // x.ini in the config folder. The next line puts a file there to see that it survives.
    QVERIFY(programs.setValue("TQ", InstalledPrograms::kProgRegKey, "../x"));
    QVERIFY(writeFile(home_->config + "/x.ini", "[A]\nb=1\n"));
    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kIncomplete);
    QVERIFY(QFileInfo::exists(home_->config + "/x.ini"));
    // The real settings and key stay as well: a refused name does not make the removal fall back
    // on the usual one.
    QVERIFY(QFileInfo::exists(settingsFile_));
    QVERIFY(QFileInfo::exists(keyFile_));
    QVERIFY(vault_.entries.contains(vaultEntry_));
}

void TestUninstallRemove::shortAppDirSkipsTheCleanUp() {
    // "/tq" is below four characters: the kit runs, the clean-up and the cache entry are skipped.
    const Program p{"/tq/ST6UNST.LOG", "/tq/ST6UNST.LOG", "/tq", kTitle, "TQ", "TQRev12", {}, true, {}, {}};
    QVERIFY(writeFile(cacheEntry_, "entry"));
    // Called directly, without the window, so no /tq has to exist.
    cleanUp(p, home_->places());
    QVERIFY(QFileInfo::exists(cacheEntry_));
}

// The entry belongs to the program and not to its settings, so it goes in both modes. What counts
// is the folder it starts in, also when that is reached through a link.
void TestUninstallRemove::autostartEntryGoesWithTheProgram_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("startsIn"); // "@": the removed install's folder
    QTest::addColumn<bool>("removed");
    QTest::newRow("Full Program Removal") << true << "@" << true;
    QTest::newRow("Remove Program, but Save Program Settings") << false << "@" << true;
    QTest::newRow("through a symlink to the folder") << true << "link" << true;
    QTest::newRow("another install's entry") << true << "other" << false;
}

void TestUninstallRemove::autostartEntryGoesWithTheProgram() {
    QFETCH(bool, full);
    QFETCH(QString, startsIn);
    QFETCH(bool, removed);
    install(dir_);
    const QString other = home_->home + "/Other Install";
    // Made for real, so that the other install's entry names a folder that exists.
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(dir_, home_->home + "/link"));
    // "@" gives the install's own folder, "link" the symlink to it, and anything else the other
    // install.
    const QString folder =
        startsIn == "@" ? dir_ : home_->home + u'/' + (startsIn == "link" ? "link" : "Other Install");
    QVERIFY(writeFile(home_->autostartEntry(), autostartFor(folder)));

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG", full), kSuccess);
    QCOMPARE(QFileInfo::exists(home_->autostartEntry()), !removed);
}

void TestUninstallRemove::lastInstallLeavesNothing_data() {
    QTest::addColumn<bool>("last");
    QTest::newRow("the last install") << true;
    QTest::newRow("another install still recorded") << false;
}

void TestUninstallRemove::lastInstallLeavesNothing() {
    QFETCH(bool, last);
    install(dir_);
    InstalledPrograms programs = home_->programs();
    const QString other = home_->home + "/Other Install";
    // The second record has the same title and settings name and differs in its key and folder, so
    // only the record shows that another install remains.
    if (!last) {
        home_->record("TQ #2", kTitle, "TQRev12", other);
        QVERIFY(writeFile(programs.cacheEntry("TQ #2"), "entry"));
    }
    // The kit drops the record (here: the only one, by emptying the list).
    if (last) QVERIFY(writeFile(notes_ + "/empty.list", programs.listFile().toUtf8() + '\n'));
    // The list, backup and log are left for the clean-up, which must take the folder with them.
    kitDeletes({dir_ + "/Tesquil_120", dir_ + "/Help/TQIIHelp.Htm"});

    QCOMPARE(removeWith(dir_ + "/ST6UNST.LOG"), kSuccess);
    QVERIFY(!QFileInfo::exists(dir_));
    QVERIFY(!QFileInfo::exists(cacheEntry_));
    // .cache, .config and .local/share stay, as they are not the program's own. The kit-notes
    // files are what the test itself put there, plus the argv the script wrote.
    if (last) {
        // The record file, the kit, the cache folder and the settings folder are gone too.
        QCOMPARE(treeOf(home_->home),
                 QStringList({".cache/", ".config/", ".local/", ".local/share/", "kit-notes/",
                              "kit-notes/argv", "kit-notes/delete.list", "kit-notes/empty.list"}));
    } else {
        // The script did not empty the record here, and the removal does not strike "TQ" out
        // itself, so both names are listed. The kit stays because "TQ #2" still needs it.
        QCOMPARE(programs.keyNames(), QStringList({"TQ", "TQ #2"}));
        QVERIFY(QFileInfo::exists(programs.kitUninstaller()));
        QVERIFY(QFileInfo::exists(programs.cacheEntry("TQ #2")));
    }
}

// Supplies main() with the application object that the window needs. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUninstallRemove)
#include "tst_uninstallremove.moc"
