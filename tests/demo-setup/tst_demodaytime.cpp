// demo-setup's --daytime: every daytime server pointed at the local site's, and nothing else.
#include "Context.h"
#include "bidding/ClockSync.h"
#include "platform/FileSettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestDemoDaytime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daytime_data();
    void daytime();
};

void TestDemoDaytime::daytime_data() {
    QTest::addColumn<QString>("daytime"); // empty: not given
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("server0");
    QTest::newRow("the local daytime server") << "127.0.0.1:4013" << 0 << "127.0.0.1:4013";
    QTest::newRow("not given") << QString() << 0 << ClockSync::defaultServer(0);
    // A refused run has no server to compare, so the last column stays empty.
    QTest::newRow("a remote server") << "time.nist.gov:13" << 2 << QString();
}

void TestDemoDaytime::daytime() {
    QFETCH(QString, daytime);
    QFETCH(int, exitCode);
    QFETCH(QString, server0);

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("config/tessaly-quillon"));
    QStringList args{"--settings", settings,
                     "--program",  dir.filePath("program"),
                     "--site",     "http://127.0.0.1:4567",
                     "--user",     "demouser",
                     "--password", "demopass"};
    // An empty value leaves the option out altogether, which is not the same as passing it with an
    // empty argument.
    if (!daytime.isEmpty()) args << "--daytime" << daytime;
    QProcess p;
    // The demo-setup program has to be in the same folder as this test's executable.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/demo-setup"), args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), exitCode);
    if (exitCode != 0) {
        // A refusal must come before anything is written, so even the site and user given beside
        // the bad server leave no settings file.
        QVERIFY(!QFile::exists(settings + QStringLiteral("/TQRev12.ini")));
        return;
    }
    // The result is read back through the program's own store and ClockSync, so the test checks
    // what the program would use, not the file's layout.
    FileSettingsStore store(settings);
    Ports ports;
    ports.settings = &store;
    Context ctx(ports, Paths(dir.filePath("program")));
    // With the option given, each index must hold the same local address; without it, each must
    // hold its own default, not just server 0.
    for (int i = 0; i < ClockSync::kServerCount; ++i)
        QCOMPARE(ClockSync::server(ctx, i), daytime.isEmpty() ? ClockSync::defaultServer(i) : server0);
}

QTEST_GUILESS_MAIN(TestDemoDaytime)
#include "tst_demodaytime.moc"
