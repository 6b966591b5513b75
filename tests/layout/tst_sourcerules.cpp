// Rules of src/ that are not includes: who opens a file for writing other than WholeFile, which
// variables live outside the context, who runs an event loop, that the core opens no socket or
// program itself, which tests sleep, and who reads the page channel's last page rather than the
// reply its fetch gave. A new one fails until it is listed with its reason.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Reads the sources as plain text and holds each line against one regular expression per rule.
// forEachLine walks a tree and hands path and line to a test's lambda, which gathers what matched;
// isListed then looks the finds up in the rule's table of Listed entries. Where a rule has a
// table, the comparison runs both ways: a find without an entry fails, and so does an entry
// without a find, so an exception must leave its table together with the code it excused. The why
// is there for readers; no test looks at it.
struct Listed {
    const char* file; // from src/
    const char* what; // the variable, or empty for a file writer
    const char* why;
};

// clang-format off
// Files written other than whole through WholeFile::write.
const Listed kWriters[] = {
    {"platform/WholeFile.cpp", "", "the whole-file writer itself"},
    {"OperationLog.cpp", "", "the operation log grows by appends; a line lost in a crash costs nothing"},
    {"updater/Updater.cpp", "", "Swapstep's own log, appended like the operation log"},
    {"platform/Protector.cpp", "", "the key file is created once with O_EXCL so two starts cannot make two keys"},
    {"platform/SwapJournal.cpp", "", "the swap's staged copies, written through folder handles without following links"},
    {"update/UpdateFolder.cpp", "", "the updater download streams into a new file, checked by its signature before use"},
    {"update/DownLoader.cpp", "", "the download window streams the payload, checked by its signature before use"},
    {"items/ItemList.cpp", "", "a probe that the program folder is writable, removed at once"},
};

// Event loops other than the pump's waits.
const Listed kLoops[] = {
    {"platform/EventPump.cpp", "", "the one wait: processes events until its condition holds"},
    {"platform/EventPump.h", "", "the one wait's declaration"},
    {"platform/Clock.cpp", "", "the real clock's idle wait, which the pump sleeps in"},
    {"platform/NetworkSession.cpp", "", "the whole-address read runs on a thread of its own"},
    {"platform/SecretServiceVault.cpp", "", "the keyring's own wait where no pump wait is given (tools)"},
    {"platform/ui/QtDialogs.cpp", "", "input and file boxes, asked only where no wait is below"},
    {"mainwindow/ui/MainWindow.cpp", "", "the first-run wizard and the login gate, before the engine starts"},
    {"updater/FailureBox.cpp", "", "Swapstep's own box; it has no engine"},
    {"mainwindow/main.cpp", "", "the program's own event loop"},
    {"uninstaller/main.cpp", "", "the uninstaller's own event loop"},
    {"uninstaller/MessageBoxes.cpp", "", "the uninstaller's boxes; it has no engine"},
    {"uninstaller/Uninstaller.cpp", "", "the uninstaller waits for the setup kit's step it starts"},
};

// Tests that sleep: each stands for a slow or busy party, or looks again shortly for a condition.
const Listed kSleepers[] = {
    {"platform/tst_replycap.cpp", "", "the thread kept busy while a reply streams, as the program's is while it reads"},
    {"shared/tst_sounds.cpp", "", "the slow sound device, playing on the queue's thread"},
    {"mainwindow/tst_mainstartup.cpp", "", "the helper processes hold a lock until they are killed"},
    {"mainwindow/tst_x11_endsignal.cpp", "", "the held save looks again for the log line until it comes"},
    {"fakes/FakeClock.h", "", "looks again shortly for a reply on the wire while fake time stands"},
    {"fakes/FakeNetworkManager.cpp", "", "looks again for the fake service on the bus until it is there"},
};

// Readers of PageChannel::PageText(): a fetch hands its reply to its readers as a value.
const Listed kPageReadBacks[] = {
    {"site/PageChannel.h", "", "the reader itself"},
    {"items/PageParser.cpp", "", "ParseHTML and GetItemDateTitle without a page, kept for the readers' tests"},
};

// Variables at namespace scope that are not constants.
const Listed kGlobals[] = {
    {"platform/WholeFile.cpp", "syncer", "the sync call a test replaces to make fsync fail"},
    {"platform/EndSignals.cpp", "pipeRead", "a signal handler reaches only what is global"},
    {"platform/EndSignals.cpp", "pipeWrite", "a signal handler reaches only what is global"},
    {"platform/ui/X11InputRecorder.cpp", "g_xErrors", "Xlib's error handler takes no user data"},
};
// clang-format on

QString srcDir() {
    // TQ_SOURCE_DIR has to be a string literal given by the build, as it is joined to the folder
    // name at compile time.
    return QStringLiteral(TQ_SOURCE_DIR "/src");
}

QString testsDir() {
    return QStringLiteral(TQ_SOURCE_DIR "/tests");
}

// Calls each with the file's path relative to root and one line without its newline. A rule
// therefore sees one line at a time, and code split over two lines is matched only by what stands
// on one of them. Lines come in order within a file; the order of the files is not fixed.
template <typename Each> void forEachLine(Each each, const QString& root = srcDir()) {
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The tables name files in this form, with forward slashes and without the root, as in
        // platform/WholeFile.cpp. An entry spelled otherwise would match nothing and be reported
        // as stale.
        const QString rel = QDir(root).relativeFilePath(path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : f.readAll().split('\n'))
            each(rel, QString::fromUtf8(raw));
    }
}

// Both parts must be equal, letter case included. The tables of files carry an empty what and
// their tests pass QString(), which compares equal to it. The table of variables needs the name
// too, so one listed variable does not excuse a second one in the same file.
bool isListed(const Listed* begin, const Listed* end, const QString& file, const QString& what) {
    for (const Listed* l = begin; l != end; ++l)
        if (file == QLatin1String(l->file) && what == QLatin1String(l->what)) return true;
    return false;
}

} // namespace

// Each slot scans afresh and shares only the constant tables, so the slots can run alone or in any
// order.
class TestSourceRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyListedFilesWriteOtherThanWhole();
    void onlyListedVariablesLiveOutsideTheContext();
    void onlyListedPlacesRunAnEventLoop();
    void theCoreOpensNoSocketOrProgramOfItsOwn();
    void onlyListedTestsSleep();
    void onlyListedPlacesReadTheChannelsLastPage();
};

// Gathers files, not lines: once a file is listed, further writes in it pass without a new entry.
void TestSourceRules::onlyListedFilesWriteOtherThanWhole() {
    // Looks for the write flags of Qt and POSIX and for classes that open for writing by
    // themselves. O_RDONLY and QIODevice::ReadOnly do not match, but fopen counts whatever its
    // mode.
    static const QRegularExpression opensForWriting(
        QStringLiteral("QIODevice::(WriteOnly|ReadWrite|Append)|\\bO_(WRONLY|RDWR|CREAT)\\b|\\bfopen\\s*\\(|"
                       "std::ofstream|QSaveFile|QTemporaryFile"));
    QSet<QString> found;
    forEachLine([&](const QString& file, const QString& line) {
        // A line that is only a comment may name a flag without counting. A comment behind code on
        // the same line is still matched.
        if (line.trimmed().startsWith(QLatin1String("//"))) return;
        if (opensForWriting.match(line).hasMatch()) found.insert(file);
    });
    // The writer itself has to turn up. If it does not, the scan read the wrong folder or the
    // pattern no longer fits, and finding no unlisted file would prove nothing.
    QVERIFY(found.contains(QStringLiteral("platform/WholeFile.cpp")));
    QStringList unlisted;
    for (const QString& file : found)
        if (!isListed(std::begin(kWriters), std::end(kWriters), file, QString())) unlisted << file;
    QStringList stale;
    // A listed file that was renamed, moved or stopped writing lands here, so an old entry cannot
    // excuse a later file that takes the same path.
    for (const Listed& l : kWriters)
        if (!found.contains(QLatin1String(l.file))) stale << QLatin1String(l.file);
    QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("writes a file not through WholeFile: ") +
                                            unlisted.join(QStringLiteral(", "))));
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("listed but writes no file: ") + stale.join(", ")));
}

// The pattern starts at the line's first character, so indented lines such as locals and members
// do not match, and a function declaration fails at its parenthesis. The possessive *+ keeps the
// prefixes it took: in "static constexpr int kMax = 3;" it cannot give static back to be read as a
// type, so the lookahead meets constexpr and refuses the line. From "int count = 0;" the captured
// name is count.
void TestSourceRules::onlyListedVariablesLiveOutsideTheContext() {
    // A definition at namespace scope (clang-format puts it at the line's start) that is not a
    // constant, a type, an alias or a function.
    static const QRegularExpression variable(QStringLiteral(
        "^(?:static |thread_local |inline )*+(?!(?:const|constexpr|using|typedef|return|class|struct|"
        "enum|union|friend|namespace|extern|template|public|private|protected|case|default|Q_)\\b)"
        "[A-Za-z_][A-Za-z0-9_:<>,]*(?: [A-Za-z_][A-Za-z0-9_:<>,]*)*[ *&]+([A-Za-z_][A-Za-z0-9_]*)"
        "(?:\\[[^\\]]*\\])?(?: *= *[^;(]*| *\\{[^}]*\\})?;$"));
    QStringList unlisted;
    QSet<QString> found;
    forEachLine([&](const QString& file, const QString& line) {
        // Comment lines need no test of their own here: a match has to begin with a letter or an
        // underscore.
        const QRegularExpressionMatch m = variable.match(line);
        if (!m.hasMatch()) return;
        // A reference to a constant is a constant too.
        if (line.contains(QLatin1String(" const "))) return;
        // File and name are kept together, as in "platform/WholeFile.cpp syncer", so the check
        // below notices when one of two variables in the same file is gone.
        found.insert(file + QLatin1Char(' ') + m.captured(1));
        if (!isListed(std::begin(kGlobals), std::end(kGlobals), file, m.captured(1)))
            unlisted << file + QStringLiteral(": ") + line.trimmed();
    });
    QVERIFY2(unlisted.isEmpty(),
             qPrintable(QStringLiteral("state outside the context: ") + unlisted.join(QStringLiteral("; "))));
    // The reverse check stops at the first entry not found and prints that variable's name.
    for (const Listed& l : kGlobals)
        QVERIFY2(found.contains(QLatin1String(l.file) + QLatin1Char(' ') + QLatin1String(l.what)), l.what);
}

// The lookbehind lets pump().processEvents( through, as that is the pump's own wait; processEvents
// called otherwise counts. The waitFor calls of Qt's processes and sockets count too, because they
// hold the caller until the other side acts or time runs out. QEventLoop counts by its mere name,
// so an include or a declaration is enough.
void TestSourceRules::onlyListedPlacesRunAnEventLoop() {
    static const QRegularExpression loop(
        QStringLiteral("(?<!pump\\(\\)\\.)\\bprocessEvents\\s*\\(|\\bQEventLoop\\b|\\.exec\\(\\)|"
                       "\\bwaitFor(Started|Finished|ReadyRead|Connected|BytesWritten|Disconnected)\\("));
    QSet<QString> found;
    forEachLine([&](const QString& file, const QString& line) {
        if (line.trimmed().startsWith(QLatin1String("//"))) return;
        if (loop.match(line).hasMatch()) found.insert(file);
    });
    QStringList unlisted;
    for (const QString& file : found)
        if (!isListed(std::begin(kLoops), std::end(kLoops), file, QString())) unlisted << file;
    QStringList stale;
    for (const Listed& l : kLoops)
        if (!found.contains(QLatin1String(l.file))) stale << QLatin1String(l.file);
    // A QSet gives no fixed order; sorted, the message reads the same from run to run.
    unlisted.sort();
    QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("an event loop besides the pump's waits: ") +
                                            unlisted.join(QStringLiteral(", "))));
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("listed but runs no loop: ") + stale.join(", ")));
}

// The site layer, the shared files and the subsystems' cores reach sockets, buses and other
// programs only through a port of src/platform (the windows and the two programs may).
void TestSourceRules::theCoreOpensNoSocketOrProgramOfItsOwn() {
    // The class names count wherever they stand as whole words, even in an include line. The C
    // calls count plain or with a leading ::, while the lookbehind drops member and qualified
    // calls: system( and ::system( match, bus.system( and Bus::system( do not.
    static const QRegularExpression wayOut(
        QStringLiteral("\\b(QTcpSocket|QUdpSocket|QLocalSocket|QSslSocket|QTcpServer|QNetworkAccessManager|"
                       "QProcess|QDBusConnection|QDesktopServices)\\b|"
                       "(?<![\\w:.>])(?:::)?(fork|popen|system|execv|execvp|execl|execlp)\\s*\\("));
    // Matched against the path below src/. The folder updater/ is exempt but update/ is not, so
    // update/DownLoader.cpp is held to the rule, while mainwindow/ui/MainWindow.cpp is exempt
    // through its ui folder.
    static const QRegularExpression outsideTheCore(
        QStringLiteral("^(platform|updater|uninstaller)/|(^|/)ui/|^mainwindow/main\\.cpp$"));
    // Whole lines are kept for the message, since this rule has no table of exceptions: a single
    // find fails it.
    QStringList found;
    forEachLine([&](const QString& file, const QString& line) {
        if (outsideTheCore.match(file).hasMatch() || line.trimmed().startsWith(QLatin1String("//"))) return;
        if (wayOut.match(line).hasMatch()) found << file + QStringLiteral(": ") + line.trimmed();
    });
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("the core reaches the world past its ports: ") +
                                         found.join(QStringLiteral("; "))));
}

// A test waits for a condition, never a time; what sleeps stands for a slow party, listed with why.
void TestSourceRules::onlyListedTestsSleep() {
    // The parenthesis must follow the name directly or after spaces, so QTest::qWait( counts but
    // QTest::qWaitForWindowActive( does not, as that one waits for a condition. The last branch
    // takes the global ::sleep( and leaves a class's own sleep alone.
    static const QRegularExpression sleeps(
        QStringLiteral("\\b(QThread::[um]?sleep|std::this_thread::sleep_(for|until)|QTest::q(Sleep|Wait)|"
                       "nanosleep|usleep)\\s*\\(|(?<![\\w:])::sleep\\s*\\("));
    QSet<QString> found;
    forEachLine(
        [&](const QString& file, const QString& line) {
            // This file spells out the names it looks for, so it is left out of its own scan.
            if (file == QLatin1String("layout/tst_sourcerules.cpp") ||
                line.trimmed().startsWith(QLatin1String("//")))
                return;
            if (sleeps.match(line).hasMatch()) found.insert(file);
        },
        testsDir());
    // The entries of kSleepers are relative to tests/, not src/, to suit the root passed above.
    QStringList unlisted;
    for (const QString& file : found)
        if (!isListed(std::begin(kSleepers), std::end(kSleepers), file, QString())) unlisted << file;
    QStringList stale;
    for (const Listed& l : kSleepers)
        if (!found.contains(QLatin1String(l.file))) stale << QLatin1String(l.file);
    unlisted.sort();
    QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("a test that waits a fixed time: ") +
                                            unlisted.join(QStringLiteral(", "))));
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("listed but sleeps no more: ") + stale.join(", ")));
}

// The pattern wants empty parentheses, which fits a declaration as well as a call, so the header
// that declares the reader needs an entry too.
void TestSourceRules::onlyListedPlacesReadTheChannelsLastPage() {
    static const QRegularExpression readBack(QStringLiteral("\\bPageText\\(\\)"));
    QSet<QString> found;
    forEachLine([&](const QString& file, const QString& line) {
        if (line.trimmed().startsWith(QLatin1String("//"))) return;
        if (readBack.match(line).hasMatch()) found.insert(file);
    });
    QStringList unlisted;
    for (const QString& file : found)
        if (!isListed(std::begin(kPageReadBacks), std::end(kPageReadBacks), file, QString()))
            unlisted << file;
    QStringList stale;
    for (const Listed& l : kPageReadBacks)
        if (!found.contains(QLatin1String(l.file))) stale << QLatin1String(l.file);
    unlisted.sort();
    QVERIFY2(unlisted.isEmpty(),
             qPrintable(QStringLiteral("reads the page back rather than its fetch's reply: ") +
                        unlisted.join(QStringLiteral(", "))));
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("listed but reads no page back: ") + stale.join(", ")));
}

// The tests only read files, so an application object without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestSourceRules)
#include "tst_sourcerules.moc"
