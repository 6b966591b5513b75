/*
 * Takes an install through its whole life: tq copies the build into a temporary home, the test
 * adds what use of the program and the user would leave there, and the Uninstall window removes
 * it. tq and the kit's uninstaller are separate processes that learn of the temporary home only
 * through the environment. For this reason pointAt has to run before tqInstall and before
 * Places::fromEnvironment.
 */
#include "UninstallFixture.h"
#include "platform/Protector.h"
#include "uninstaller/Uninstall.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

// ./tq install into a temporary home from this very build, then the Uninstall window on the
// installed log, clicked as a user would.
class TestUninstallEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installThenRemove_data();
    void installThenRemove();
    void installRefusesAFolderOfTheUsers();
};

namespace {
// ./tq install from this very build; its exit code and what it said.
std::pair<int, QByteArray> tqInstall(const QStringList& more = {}) {
    QProcess install;
    // Both macros have to be defined as quoted texts, since TQ_SOURCE_DIR is joined with "/tq" as
    // an adjacent literal.
    install.setProgram(QStringLiteral(TQ_SOURCE_DIR "/tq"));
    install.setArguments(QStringList{"install", "--from", QStringLiteral(TQ_BUILD_DIR)} + more);
    // One stream for both outputs, so the tests find a message wherever tq prints it.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start();
    // Also false when tq could not be started at all. That, a run of over two minutes and a crash
    // all give -1, so a caller has only to compare with 0.
    if (!install.waitForFinished(120000)) return {-1, "did not end"};
    const QByteArray said = install.readAll();
    return {install.exitStatus() == QProcess::NormalExit ? install.exitCode() : -1, said};
}

// Changes the environment of the test process, which programs started later inherit. Nothing
// restores it, so each test calls this with its own home before anything else.
void pointAt(const TempHome& home) {
    // The kit's uninstaller runs as a program of its own and finds the record by these.
    qputenv("HOME", home.home.toUtf8());
    qputenv("XDG_CONFIG_HOME", home.config.toUtf8());
    qputenv("XDG_DATA_HOME", home.data.toUtf8());
    qputenv("XDG_CACHE_HOME", home.cache.toUtf8());
}
} // namespace

void TestUninstallEndToEnd::installThenRemove_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("Full Program Removal") << true;
    QTest::newRow("Remove Program, but Save Program Settings") << false;
}

void TestUninstallEndToEnd::installThenRemove() {
    QFETCH(bool, full);
    TempHome home;
    pointAt(home);
    const auto [code, said] = tqInstall();
    QVERIFY2(code == 0, said.constData());
    // SetupKit::install treats a program that is not built as a mere note, so the text is checked
    // as well as the exit code.
    QVERIFY2(!said.contains("is not built"), said.constData());

    // No folder was given to tq, so the install goes to its default place in the data home.
    const QString dir = home.data + "/Tessaly Quillon II";
    const QString log = dir + "/ST6UNST.LOG";
    for (const char* file :
         {"Tesquil_120", "HNUninstall", "Swapstep", "Help/TQIIHelp.Htm", "Sounds/Win.wav", "ST6UNST.LOG"})
        QVERIFY2(QFileInfo::exists(dir + u'/' + QString::fromLatin1(file)), file);
    InstalledPrograms programs = home.programs();
    QCOMPARE(programs.keyNames(), QStringList{"Tessaly Quillon II"});
    // This path and the two below are read now because the removal deletes the record that holds
    // them.
    const QString cacheEntry = programs.cacheEntry("Tessaly Quillon II");
    const QString launcher =
        programs.value("Tessaly Quillon II", InstalledPrograms::kLauncher).value_or(QString());
    const QString icon = programs.value("Tessaly Quillon II", InstalledPrograms::kIcon).value_or(QString());
    QVERIFY(QFileInfo::exists(cacheEntry));
    QVERIFY(QFileInfo(programs.kitUninstaller()).isExecutable());
    QVERIFY(QFileInfo::exists(launcher));
    QVERIFY(readFile(icon).startsWith("\x89PNG"));

    // The program has been used: settings, a stored password's key, its own files.
    const QString settingsFile = home.settingsFolder() + "/TQRev12.ini";
    QVERIFY(writeFile(settingsFile, "[Options]\nSounds=1\n"));
    bool ok = false;
    // Only the key file this leaves in the settings folder matters; the protected text is dropped.
    Protector(home.settingsFolder()).protect("secret", &ok);
    QVERIFY(ok);
    // The list names item 123, and the page saved under that number has to go, while "my list.txt"
    // in the same folder has to stay.
    QVERIFY(writeFile(dir + "/Auction Items.dat", itemListOf({"123"})));
    QVERIFY(writeFile(dir + "/Saved Items/123.html", "page"));
    QVERIFY(writeFile(dir + "/OperationLog.txt", "log"));
    QVERIFY(writeFile(home.autostartEntry(), "[Desktop Entry]\nExec=env \"TQ_PROGRAM_DIR=" + dir.toUtf8() +
                                                 "\" \"" + dir.toUtf8() + "/Tesquil_120\"\n"));
    // And the user keeps files of their own beside it, and in its Help, Sounds and Saved Items.
    QVERIFY(writeFile(dir + "/My Notes/bids.txt", "mine"));
    QVERIFY(writeFile(dir + "/Sounds/mysound.wav", "mine"));
    QVERIFY(writeFile(dir + "/Help/mynotes.htm", "mine"));
    QVERIFY(writeFile(dir + "/Saved Items/my list.txt", "mine"));

    FakeClock clock;
    RecordingDialogs dialogs;
    // The places come from the variables set by pointAt rather than from home.places(), so that
    // the window and the kit's process look at the same folders.
    Uninstall window(Uninstaller::Places::fromEnvironment(), clock, dialogs);
    int ended = 0;
    // Counts the calls in place of ending the test process.
    window.setEndProgram([&] { ++ended; });
    QVERIFY(window.Form_Load({log}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.RemoveOpt[full ? 0 : 1], Qt::LeftButton);
    QTest::mouseClick(window.Remove, Qt::LeftButton);

    QCOMPARE(ended, 1);
    // Success is told in the window itself, so a message box here would mean that something went
    // wrong.
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(window.ProgLab->text(), QStringLiteral("Tessaly Quillon II has been successfully removed!"));
    // The label has to lie wholly within its frame, or part of the text would be cut off.
    QVERIFY(QRect(QPoint(), window.DoneFrame->size()).contains(window.ProgLab->geometry()));
    // Help, Sounds and Saved Items are still there only because each holds a file of the user's.
    // ST6UNST.LOG is gone, which the kit by itself leaves behind, so this also covers the window's
    // own cleaning.
    QCOMPARE(treeOf(dir),
             QStringList({"Help/", "Help/mynotes.htm", "My Notes/", "My Notes/bids.txt", "Saved Items/",
                          "Saved Items/my list.txt", "Sounds/", "Sounds/mysound.wav"}));
    QVERIFY(!QFileInfo::exists(cacheEntry));
    QVERIFY(!QFileInfo::exists(launcher));
    QVERIFY(!QFileInfo::exists(icon));
    QVERIFY(!QFileInfo::exists(home.autostartEntry()));
    // The settings and the key file depend on the option chosen; the checks above are the same for
    // both.
    QCOMPARE(QFileInfo::exists(settingsFile), !full);
    QCOMPARE(QFileInfo::exists(Protector(home.settingsFolder()).keyFile()), !full);
    // The last install gone: no record file, kit or cache folder; after a full removal no
    // settings folder either.
    QVERIFY(!QFileInfo::exists(programs.folder()));
    QVERIFY(!QFileInfo::exists(home.cache + "/tessaly-quillon"));
    QCOMPARE(QFileInfo::exists(home.settingsFolder()), !full);
}

void TestUninstallEndToEnd::installRefusesAFolderOfTheUsers() {
    TempHome home;
    pointAt(home);
    const QString documents = home.home + "/Documents";
    QVERIFY(writeFile(documents + "/letter.txt", "mine"));
    QVERIFY(QFile::link(documents, home.home + "/TQ"));
    // Tried by the folder's own path and through a link to it, since both lead to the same
    // letter.txt.
    for (const QString& folder : {documents, home.home + "/TQ"}) {
        const auto [code, said] = tqInstall({folder});
        QVERIFY2(code != 0, said.constData());
        QVERIFY2(said.contains(" already holds other files"), said.constData());
    }
    QCOMPARE(treeOf(documents), QStringList{"letter.txt"});
    // The refused installs have not made the program's own data folder either, so the check comes
    // before that is written.
    QVERIFY(!QFileInfo::exists(home.data + "/tessaly-quillon"));
}

QTEST_MAIN(TestUninstallEndToEnd)
#include "tst_uninstall_e2e.moc"
