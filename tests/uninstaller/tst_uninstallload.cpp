/*
 * Checks the uninstaller from its start up to the user's choice: the command line has to lead to a
 * log, the log to a title, and the title to a program record. load() does this without a window
 * and gives either an error text or a Program; Form_Load is then tested for what it shows, with
 * recorded message boxes and a counted end of the program. No test here goes on to a removal.
 * Paths in the tables carry "@" for the temporary home, whose name is known only when the test
 * runs.
 */
#include "UninstallFixture.h"
#include "uninstaller/Uninstall.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace Uninstaller;

namespace {
const QString kTitle = QStringLiteral("Tessaly Quillon II");
// The smallest log the tests need; its title is the same text as kTitle.
const QByteArray kLog = "Title: \"Tessaly Quillon II\"\nFile: Tesquil_120\n";

// Takes the list by value and changes that copy, so the row's own list keeps its "@".
QStringList expand(QStringList list, const QString& root) {
    for (QString& s : list)
        s.replace(u'@', root);
    return list;
}
} // namespace

class TestUninstallLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formLoad_data();
    void formLoad();
    void titleOfLog_data();
    void titleOfLog();
    void trimNullCutsAtTheFirstNul();
    void twoInstallsOfTheSameTitle_data();
    void twoInstallsOfTheSameTitle();
    void refusalShowsItsMessageBeforeAnyWindow();
    void loadedWindowIsCaptionedAndCancelChangesNothing_data();
    void loadedWindowIsCaptionedAndCancelChangesNothing();
};

// Each row gives a command line, a log and some records, then either the expected error or the
// expected folder and record key. The first rows vary the command line, the middle ones the log,
// the last ones the records.
void TestUninstallLoad::formLoad_data() {
    QTest::addColumn<QStringList>("args"); // "@" is the temporary home
    QTest::addColumn<QString>("logAt");    // where the log is written; empty: nowhere
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("records"); // key|DisplayName|ProgRegKey
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<QString>("keyName");

    // Both folder names hold blanks, which is what makes reading the command line hard.
    const QString dir = QStringLiteral("@/Program Files/Tessaly Quillon II");
    const QString log = dir + QStringLiteral("/ST6UNST.LOG");
    const QStringList one{QStringLiteral("TQ|Tessaly Quillon II|TQRev12")};

    QTest::newRow("quoted path with blanks")
        << QStringList{u'"' + log + u'"'} << log << kLog << one << QString() << dir << "TQ";
    // The shell would hand over these four pieces; joined with single blanks they give the log's
    // path again, so taking only the first argument would fail.
    QTest::newRow("unquoted path with blanks, split by the shell")
        << QStringList{"@/Program", "Files/Tessaly", "Quillon", "II/ST6UNST.LOG"} << log << kLog << one
        << QString() << dir << "TQ";
    QTest::newRow("blanks around the path")
        << QStringList{"  " + log + "  "} << log << kLog << one << QString() << dir << "TQ";
    // The file really has the lower-case name, and LogPath is expected with the letters as given.
    // Where the file system tells cases apart, another spelling would not open.
    QTest::newRow("ST6UNST in another letter case")
        << QStringList{dir + "/st6unst.log"} << dir + "/st6unst.log" << kLog << one << QString() << dir
        << "TQ";
    // The log exists and is well formed, so the refusal comes from its name alone.
    QTest::newRow("no /ST6UNST") << QStringList{dir + "/setup.log"} << dir + "/setup.log" << kLog << one
                                 << kCantOpenLog << QString() << QString();
    QTest::newRow("log missing") << QStringList{log} << QString() << kLog << one << kCantOpenLog << QString()
                                 << QString();
    QTest::newRow("no title") << QStringList{log} << log << QByteArray("File: Tesquil_120\n") << one
                              << kCantOpenLog << QString() << QString();
    QTest::newRow("title without its closing quote")
        << QStringList{log} << log << QByteArray("Title: \"Tessaly\n") << one << kCantOpenLog << QString()
        << QString();
    // titleOf() does find this empty title, but load() has to refuse it: every name begins with an
    // empty text, so it would match the first record there is.
    QTest::newRow("empty title") << QStringList{log} << log << QByteArray("Title: \"\"\n") << one
                                 << kCantOpenLog << QString() << QString();
    QTest::newRow("title found without regard to case")
        << QStringList{log} << log << QByteArray("Setup\r\nTITLE: \"Tessaly Quillon II\"\r\n") << one
        << QString() << dir << "TQ";
    // The log's title is also the start of "Tessaly Quillon II Beta". All three records name the
    // same folder, so the folder cannot decide, and Beta wins over the exact title because it is
    // listed earlier.
    QTest::newRow("two records sharing the prefix: the first listed")
        << QStringList{log} << log << kLog
        << QStringList{"Other|Another Program|Other", "Beta|Tessaly Quillon II Beta|TQBeta",
                       "TQ|Tessaly Quillon II|TQRev12"}
        << QString() << dir << "Beta";
    // The word "Title:" is found in any letter case, but the names are compared with case.
    QTest::newRow("prefix compared with case")
        << QStringList{log} << log << kLog << QStringList{"TQ|tessaly quillon ii|TQRev12"} << kCantFindProgram
        << QString() << QString();
    // "Tessaly" is only a part of the log's title. The record's name has to begin with the title,
    // not the title with the name.
    QTest::newRow("no matching record")
        << QStringList{log} << log << kLog << QStringList{"Other|Another Program|Other", "TQ|Tessaly|TQRev12"}
        << kCantFindProgram << QString() << QString();
    QTest::newRow("no records at all")
        << QStringList{log} << log << kLog << QStringList{} << kCantFindProgram << QString() << QString();
}

void TestUninstallLoad::formLoad() {
    QFETCH(QStringList, args);
    QFETCH(QString, logAt);
    QFETCH(QByteArray, log);
    QFETCH(QStringList, records);
    QFETCH(QString, error);
    QFETCH(QString, appDir);
    QFETCH(QString, keyName);

    TempHome home;
    const QString root = home.home;
    // replace() changes the string it is called on, so it gets a copy; logAt is needed with its
    // "@" again below.
    if (!logAt.isEmpty()) QVERIFY(writeFile(QString(logAt).replace(u'@', root), log));
    for (const QString& r : records) {
        const QStringList parts = r.split(u'|');
        // In the refusal rows appDir is null, so record() leaves the install location out.
        home.record(parts[0], parts[1], parts[2], QString(appDir).replace(u'@', root));
    }

    const Loaded loaded = load(expand(args, root), home.places());
    QCOMPARE(loaded.error, error);
    // A result has either an error text or a program, so each row checks both sides at once.
    QCOMPARE(loaded.program.has_value(), error.isEmpty());
    if (!loaded.program) return;
    const Program& p = *loaded.program;
    // CmdLine keeps the quotes of the first row, while LogPath below has to come out without them.
    QCOMPARE(p.CmdLine, expand(args, root).join(u' ').trimmed());
    QCOMPARE(p.LogPath, QString(logAt).replace(u'@', root));
    QCOMPARE(p.AppDir, QString(appDir).replace(u'@', root));
    // Only the start is compared, so the Beta row passes with the log's title as well as with the
    // record's longer name.
    QVERIFY(p.AppTitle.startsWith(kTitle));
    QCOMPARE(p.AppKeyName, keyName);
    // The settings go by the ProgRegKey of the record that was chosen, so the Beta row has to give
    // "TQBeta".
    QCOMPARE(p.SettingsAppName, keyName == u"Beta" ? QStringLiteral("TQBeta") : QStringLiteral("TQRev12"));
    // The kit gets the path as an argument of its own, without the quotes.
    QCOMPARE(p.UnstCmd, QStringList({home.programs().kitUninstaller(), "-n", p.LogPath, "-f", "-q"}));
    // No Tesquil_120 in the folder: it may not be cleaned.
    QVERIFY(!p.mayClean);
}

// The title is what stands between the first two quotes after the first "Title:", whatever the
// letter case and even across lines.
void TestUninstallLoad::titleOfLog_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");
    QTest::newRow("plain") << "Title: \"Tessaly Quillon II\""
                           << "Tessaly Quillon II" << true;
    QTest::newRow("the first Title: counts") << "title: \"One\"\nTitle: \"Two\""
                                             << "One" << true;
    // Both the opening quote and the closing one may come on a later line, and a line break
    // between them belongs to the title.
    QTest::newRow("quote on a later line") << "Title:\n  \"Spread\nOut\""
                                           << "Spread\nOut" << true;
    // An empty title is found, unlike in the three rows below; refusing it is left to load().
    QTest::newRow("empty") << "Title: \"\""
                           << "" << true;
    QTest::newRow("no quote") << "Title: Tessaly"
                              << "" << false;
    QTest::newRow("one quote") << "Title: \"Tessaly"
                               << "" << false;
    QTest::newRow("no Title:") << "\"Tessaly\""
                               << "" << false;
}

void TestUninstallLoad::titleOfLog() {
    QFETCH(QString, log);
    QFETCH(QString, title);
    QFETCH(bool, found);
    const auto got = titleOf(log);
    QCOMPARE(got.has_value(), found);
    // Where nothing was found there is no value to read, and *got would be undefined.
    if (found) QCOMPARE(*got, title);
}

void TestUninstallLoad::trimNullCutsAtTheFirstNul() {
    QCOMPARE(TrimNull(QStringLiteral("TQRev12")), QStringLiteral("TQRev12"));
    // The length 12 counts seven characters, the NUL and four more. Without it fromUtf16 would
    // itself stop at the NUL, and TrimNull would have nothing to cut.
    QCOMPARE(TrimNull(QString::fromUtf16(u"TQRev12\0junk", 12)), QStringLiteral("TQRev12"));
    QCOMPARE(TrimNull(QString()), QString());

    TempHome home;
    // The same through a stored record: 18 characters of title, a NUL and an "x" make 20, and only
    // the 18 may come back.
    home.record("TQ", QString::fromUtf16(u"Tessaly Quillon II\0x", 20), "TQRev12", QString());
    QCOMPARE(GetRegString(home.programs(), "TQ", InstalledPrograms::kDisplayName), kTitle);
    // A value that is not in the record and a record that does not exist both give an empty text,
    // so a caller cannot tell the two apart.
    QCOMPARE(GetRegString(home.programs(), "TQ", "Missing"), QString());
    QCOMPARE(GetRegString(home.programs(), "Nobody", InstalledPrograms::kDisplayName), QString());
}

void TestUninstallLoad::twoInstallsOfTheSameTitle_data() {
    QTest::addColumn<QString>("logIn"); // the folder under the temporary home
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<bool>("mayClean");
    QTest::newRow("the first install") << "A"
                                       << "TQ" << true;
    QTest::newRow("the second install") << "B"
                                        << "TQ #2" << true;
    // The record names B itself, so the folders have to be compared by where they lead and not by
    // their text.
    QTest::newRow("the second, through a symlink") << "link-to-B"
                                                   << "TQ #2" << true;
    // The title alone still finds a program, but no record vouches for folder D, so it may not be
    // cleaned.
    QTest::newRow("a folder no record names: the first") << "D"
                                                         << "TQ" << false;
}

// Two records share the title, so the folder the log lies in has to decide between them.
void TestUninstallLoad::twoInstallsOfTheSameTitle() {
    QFETCH(QString, logIn);
    QFETCH(QString, keyName);
    QFETCH(bool, mayClean);
    TempHome home;
    for (const char* folder : {"A", "B", "D"}) {
        QVERIFY(writeFile(home.home + u'/' + folder + "/ST6UNST.LOG", kLog));
        // The program file lies in all three folders, so a false mayClean comes from the records
        // and not, as in formLoad, from the absent Tesquil_120.
        QVERIFY(writeFile(home.home + u'/' + folder + "/Tesquil_120", "program"));
    }
    QVERIFY(QFile::link(home.home + "/B", home.home + "/link-to-B"));
    // This record names folder B as well and is made first, but its title does not match: the
    // folder alone must not be enough.
    home.record("Other", "Another Program", "Other", home.home + "/B");
    home.record("TQ", kTitle, "TQRev12", home.home + "/A");
    home.record("TQ #2", kTitle, "TQRev12", home.home + "/B");

    const Loaded loaded = load({home.home + u'/' + logIn + "/ST6UNST.LOG"}, home.places());
    QVERIFY(loaded.program);
    QCOMPARE(loaded.program->AppKeyName, keyName);
    QCOMPARE(loaded.program->mayClean, mayClean);
}

void TestUninstallLoad::refusalShowsItsMessageBeforeAnyWindow() {
    TempHome home;
    const QString log = home.home + "/Tessaly Quillon II/ST6UNST.LOG";
    QVERIFY(writeFile(log, kLog));
    FakeClock clock;
    // The first path fails at the log. The second log is good, but nothing is recorded in this
    // home, so that call gets as far as the search for the program.
    for (const auto& [args, message] : {std::pair{QStringList{home.home + "/nowhere.log"}, kCantOpenLog},
                                        std::pair{QStringList{log}, kCantFindProgram}}) {
        RecordingDialogs dialogs;
        Uninstall window(home.places(), clock, dialogs);
        int ended = 0;
        bool shownWhenAsked = true;
        window.setEndProgram([&] { ++ended; });
        // Drops anything the constructor may have shown, so the count below is that of Form_Load
        // alone.
        dialogs.shown.clear();
        QVERIFY(!window.Form_Load(args));
        // Read after Form_Load has returned: a refused start has to leave the window hidden.
        shownWhenAsked = window.isVisible();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, message);
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("HNUninstaller"));
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
        QVERIFY(!shownWhenAsked);
        QCOMPARE(ended, 1);
        // The caption gets the program's name only after a successful load, so here it is still
        // the plain one.
        QCOMPARE(window.windowTitle(), QStringLiteral("Removal"));
    }
}

void TestUninstallLoad::loadedWindowIsCaptionedAndCancelChangesNothing_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel clicked") << false;
    QTest::newRow("Esc") << true;
}

void TestUninstallLoad::loadedWindowIsCaptionedAndCancelChangesNothing() {
    QFETCH(bool, byEsc);
    TempHome home;
    const QString dir = home.data + "/Tessaly Quillon II";
    QVERIFY(writeFile(dir + "/ST6UNST.LOG", kLog));
    QVERIFY(writeFile(dir + "/Tesquil_120", "program"));
    QVERIFY(writeFile(home.settingsFolder() + "/TQRev12.ini", "[Options]\nA=1\n"));
    home.record("TQ", kTitle, "TQRev12", dir);
    // Taken over the whole home, so settings and records are covered too. treeOf lists names and
    // not contents, so the comparison at the end shows that nothing was made, deleted or renamed.
    const QStringList before = treeOf(home.home);

    FakeClock clock;
    RecordingDialogs dialogs;
    Uninstall window(home.places(), clock, dialogs);
    int ended = 0;
    window.setEndProgram([&] { ++ended; });
    QVERIFY(window.Form_Load({dir + "/ST6UNST.LOG"}));
    // True because both conditions hold here: the record names the log's folder, and Tesquil_120
    // lies in it.
    QVERIFY(window.program()->mayClean);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessaly Quillon II Removal Utility - Version 1.0.0"));
    QCOMPARE(window.size(), QSize(422, 197));
    // Measured with the label's own font, so a wider font on another system that would cut the
    // text off fails here.
    QVERIFY(window.Label1->width() >= window.Label1->fontMetrics().horizontalAdvance(window.Label1->text()));
    QVERIFY(QRect(QPoint(), window.MainFrame->size()).contains(window.Label1->geometry()));
    // Full removal is the choice the window starts with.
    QVERIFY(window.RemoveOpt[0]->isChecked());
    QCOMPARE(window.RemoveOpt[0]->text(), QStringLiteral("Full Program Removal"));
    QCOMPARE(window.RemoveOpt[1]->text(), QStringLiteral("Remove Program, but Save Program Settings"));
    QVERIFY(dialogs.shown.isEmpty());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Without a close button the user leaves by Cancel or Esc, the two ways tried below.
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));

    // The keys go to an option button and not to the window, so Esc has to work while a child has
    // the focus.
    if (byEsc) {
        // A modified Esc is no Cancel.
        QTest::keyClick(window.RemoveOpt[0], Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(ended, 0);
        QTest::keyClick(window.RemoveOpt[0], Qt::Key_Escape);
    } else {
        QTest::mouseClick(window.Cancel, Qt::LeftButton);
    }
    // Exactly one end of the program in both rows; for Esc this also shows that the Shift+Esc
    // before it did not count.
    QCOMPARE(ended, 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(treeOf(home.home), before);
}

// Starts a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestUninstallLoad)
#include "tst_uninstallload.moc"
