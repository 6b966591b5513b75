/*
 * Runs the demo-setup program as a separate process and judges it by its exit code, its output and
 * the settings it leaves. The settings are read back through the program's own classes, over the
 * same folder, so a change in how they are stored shows up here. The listing and demo user modes
 * are fed scenario files and compared with the exact text they print. Refused runs must leave no
 * settings file behind.
 */
#include "Context.h"
#include "Settings.h"
#include "mainwindow/StartForm.h"
#include "platform/FileSettingsStore.h"
#include "platform/Protector.h"
#include "settings/CountrySites.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

class TestDemoSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesTheDemoSettings();
    void listsTheAuctions_data();
    void listsTheAuctions();
    void demoUser_data();
    void demoUser();
    void refuses_data();
    void refuses();
};

namespace {
// Gives the exit code, or -1 when the program does not start, crashes or takes over 30 seconds, so
// none of these can pass for an expected 0 or 2. Tests that need the program's output run their
// own QProcess.
int runSetup(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/demo-setup"), args);
    if (!p.waitForFinished(30000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

void TestDemoSetup::writesTheDemoSettings() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("config/tessaly-quillon"));
    QCOMPARE(runSetup({"--settings", settings, "--program", dir.filePath("program"), "--site",
                       "http://127.0.0.1:4567/", "--user", "demouser", "--password", "demopass"}),
             0);
    // The settings hold the password's protected form and its key: the owner's folder alone.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(settings).constData(), &st), 0);
    // The mask 07777 takes in the set-user, set-group and sticky bits as well, so the mode must be
    // exactly 0700.
    QCOMPARE(int(st.st_mode & 07777), 0700);

    FileSettingsStore store(settings);
    // Opened on the same folder as the settings, since the key that unlocks the stored password is
    // kept there. GetUserPass below depends on it.
    Protector protector(settings);
    Ports ports;
    ports.settings = &store;
    ports.protector = &protector;
    Context ctx(ports, Paths(dir.filePath("program")));
    // The site was given with a closing slash, yet each host address comes back without it, while
    // the CGI setting itself keeps the slash.
    for (SiteHost host : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Listings,
                          SiteHost::Bid, SiteHost::Feedback})
        QCOMPARE(SiteHosts::address(ctx, host), QStringLiteral("http://127.0.0.1:4567"));
    // The update server is not pointed at the local site; its address stays empty.
    QCOMPARE(SiteHosts::address(ctx, SiteHost::UpdateServer), QString());
    QCOMPARE(ReadSetting(ctx, kAppName, "Locale", "CGI", ""), QStringLiteral("http://127.0.0.1:4567/"));
    // Home and Search show the local site's own pages, and Setup's site list (which every opening
    // of Setup applies) gives the same.
    QCOMPARE(ReadSetting(ctx, kAppName, "Locale", "HomeSite", ""), QStringLiteral("http://127.0.0.1:4567/"));
    QCOMPARE(ReadSetting(ctx, kAppName, "Locale", "SearchURL", ""),
             QStringLiteral("http://127.0.0.1:4567/search/items/basicsearch.html"));
    // Row 0 of the site list must equal the stored settings, or opening Setup would replace the
    // local pages with others.
    QCOMPARE(CountrySites::row(ctx, 0).HomeSite, ReadSetting(ctx, kAppName, "Locale", "HomeSite", ""));
    QCOMPARE(CountrySites::row(ctx, 0).SearchURL, ReadSetting(ctx, kAppName, "Locale", "SearchURL", ""));
    QCOMPARE(ReadSetting(ctx, kAppName, "Options", "LastUser", ""), QStringLiteral("demouser"));
    // The local site is reached over the LAN: the DSL or cable connection, no dialling, so Enter
    // Bid asks no auto-dial question.
    QCOMPARE(ReadSetting(ctx, kAppName, "Options", "AutoDialType", ""), QStringLiteral("2"));
    const QString stored = ReadSetting(ctx, kAppName, "Users", "demouser", "");
    // Two halves of one check: the stored text must not show the password, and GetUserPass must
    // still turn it back into the original.
    QVERIFY(!stored.contains("demopass"));
    QCOMPARE(General::GetUserPass(ctx, "demouser"), QStringLiteral("demopass"));
    // The starting categories: "General" current, so the caption names it and Move to has a
    // place to move to.
    QCOMPARE(ReadSetting(ctx, kAppName, "Categories", "General", ""), QStringLiteral("1"));
    // The value marks the current category: 1 for "General" and 0 for this one, which exists but
    // is not selected.
    QCOMPARE(ReadSetting(ctx, kAppName, "Categories", "Closed Items", ""), QStringLiteral("0"));
    // A start has been recorded, so the demo opens on the main window, not on the wizard.
    QVERIFY(!Splash::CheckFirstStart(ctx));
    QVERIFY(!ctx.main.NewInstallPending);
}

void TestDemoSetup::listsTheAuctions_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // The last line is left empty here, which makes the test skip that comparison and check only
    // the count and the first line.
    QTest::newRow("demo") << "demo.json" << 12
                          << "  3051000001  Brass pocket watch, working  (ends in 5 minutes)" << QString();
    // Ending 7:05 to 7:46 after the start: what README says of them, and what the countdown reads.
    QTest::newRow("six in a minute") << "six-in-a-minute.json" << 6
                                     << "  3052000001  Carriage clock, brass, with key  (ends in 7 minutes)"
                                     << "  3052000006  Hand-painted tea set (4 cups)  (ends in 8 minutes)";
}

void TestDemoSetup::listsTheAuctions() {
    QFETCH(QString, scenario);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QProcess p;
    // TQ_SCENARIOS is a string literal set by the build and joined to the slash at compile time,
    // so it must be defined as a quoted path.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/demo-setup"),
            {"--list", QStringLiteral(TQ_SCENARIOS "/") + scenario});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // Skipping empty parts drops the piece after the final newline, so the size is the number of
    // auctions. The two leading spaces of a line are kept and compared.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    // The minutes agree with rounding to the nearest one: an auction 7:05 away reads 7 minutes and
    // one 7:46 away reads 8.
    QCOMPARE(lines.first(), first);
    if (!last.isEmpty()) QCOMPARE(lines.last(), last);
}

void TestDemoSetup::demoUser_data() {
    QTest::addColumn<QByteArray>("scenario"); // empty: the shipped demo scenario
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of what it says
    QTest::newRow("the demo scenario") << QByteArray() << 0 << "demouser\ndemopass\n"
                                       << "";
    // Only the first user is printed, id and password on a line each, so the space in "a b"
    // survives and bob does not appear.
    QTest::newRow("users over several lines")
        << QByteArray(
               "{\n  \"users\": [\n    {\n      \"id\": \"ann\",\n      \"password\": \"a b\"\n    },\n"
               "    { \"password\": \"x\", \"id\": \"bob\" }\n  ],\n  \"auctions\": []\n}\n")
        << 0 << "ann\na b\n"
        << "";
    // The id is printed first whatever the order of the keys in the file.
    QTest::newRow("password before id")
        << QByteArray(R"({"users":[{"password":"p","id":"u"}]})") << 0 << "u\np\n"
        << "";
    QTest::newRow("no users") << QByteArray(R"({"auctions":[]})") << 1 << ""
                              << "names no demo user";
    // A user lacking a password counts as no demo user at all, with the same message and exit code
    // as a scenario without users.
    QTest::newRow("a user without a password") << QByteArray(R"({"users":[{"id":"u"}]})") << 1 << ""
                                               << "names no demo user";
    QTest::newRow("not JSON") << QByteArray("users: u") << 1 << ""
                              << "is not a scenario";
}

// The demo's user as the demo script takes it: from a scenario laid out any way, or a reason.
void TestDemoSetup::demoUser() {
    QFETCH(QByteArray, scenario);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QString path = QStringLiteral(TQ_SCENARIOS "/demo.json");
    if (!scenario.isEmpty()) {
        path = dir.filePath(QStringLiteral("scenario.json"));
        // The file object ends with this block, which flushes and closes it before the program is
        // started to read it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(scenario);
    }
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/demo-setup"), {"--demo-user", path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), exitCode);
    // Compared whole, so a failed run must print nothing here; a script reading the output never
    // gets half a user.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    // A good run must keep the error stream empty. A failed one must give the reason and also name
    // the scenario's path.
    if (err.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(err) && said.contains(path), qPrintable(said));
}

void TestDemoSetup::refuses_data() {
    QTest::addColumn<QString>("site");
    QTest::newRow("a remote site") << "https://cgi.ebay.com";
    // An empty site means the option is left out, so this row covers a missing --site and not an
    // empty one.
    QTest::newRow("no site") << "";
}

void TestDemoSetup::refuses() {
    QFETCH(QString, site);
    QTemporaryDir dir;
    QStringList args{"--settings", dir.filePath("s"), "--program", dir.filePath("p"), "--user",
                     "u",          "--password",      "p"};
    if (!site.isEmpty()) args << "--site" << site;
    // Both rows must end with code 2, and the missing file below shows that the refusal came
    // before any settings were saved.
    QCOMPARE(runSetup(args), 2);
    QVERIFY(!QFile::exists(dir.filePath("s/TQRev12.ini")));
}

QTEST_GUILESS_MAIN(TestDemoSetup)
#include "tst_demosetup.moc"
