// A signed update on the local site, from Help > "Check for Updates" in the real main window to
// the hand-over that starts the signed updater in the program folder.
#include "UpdateFixture.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "update/ui/DownLoaderWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestUpdateE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkDownloadAndHandOver();
    void theUpdaterInstallsAndRestarts();
};

void TestUpdateE2E::checkDownloadAndHandOver() {
    UpdateFixture f;
    f.ls.t.mainWindow.onDownLoader = [&f] { DownLoaderWindow::showFor(f.ctx()); };
    int quits = 0;
    f.ls.t.mainWindow.onQuit = [&] { ++quits; };
    TrayIcon tray;
    MainWindow window(f.ctx(), tray);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    f.installUpdater(UpdateFixture::standIn("old"), true);
    QByteArray program(40'000, '\0');
    for (int i = 0; i < program.size(); ++i)
        program[i] = char(i * 13);
    f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
    f.publish(QStringLiteral("Tesquil_120"), program);
    f.publish(QStringLiteral("Swapstep.exe"), UpdateFixture::standIn("new"));
    const QByteArray description = f.description({QStringLiteral("Tesquil_120")}, QStringLiteral("<UPUEXE>"));
    f.publish(QStringLiteral("UpdateData.dat"), description);

    QAction* check = window.findChild<QAction*>(QStringLiteral("MnuTitleUpdateFile"));
    QVERIFY(check && check->isEnabled());
    QCOMPARE(check->text(), QStringLiteral("Check for Updates"));
    check->trigger();
    auto* loader = qobject_cast<DownLoaderWindow*>(f.ctx().update.Window.data());
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader));
    QVERIFY(loader->text()->toPlainText().startsWith(
        QLatin1String("Update Version 2.0.0.10\n\nFixes the clock.")));
    QTest::mouseClick(loader->updateButton(), Qt::LeftButton);

    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(f.ranMarker()); }, 10'000));
    // The fetched updater ran, with the payload and the description beside it for its work.
    QCOMPARE(UpdateFixture::standIn("new"), [&] {
        QFile s(f.programFile(QStringLiteral("Swapstep")));
        return s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray();
    }());
    QFile payload(f.programFile(QStringLiteral("UpdateFile0.dat")));
    QVERIFY(payload.open(QIODevice::ReadOnly));
    QCOMPARE(payload.readAll(), program);
    QVERIFY(QFile::exists(f.programFile(QStringLiteral("UpdateFile0.dat.minisig"))));
    QFile data(f.programFile(QStringLiteral("UpdateData.dat")));
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(data.readAll(), description + "\r\n");
    // Its signature beside it: the updater reads the version from it.
    QFile dataSignature(f.programFile(QStringLiteral("UpdateData.dat.minisig")));
    QVERIFY(dataSignature.open(QIODevice::ReadOnly));
    QCOMPARE(dataSignature.readAll(),
             f.signer.signFor(description, QStringLiteral("UpdateData.dat"), QStringLiteral("2.0.0.10")));
    QVERIFY(f.ctx().main.ProgramEnded);
    QCOMPARE(quits, 1);
}

// The whole way: the real updater (built with the tests' key) takes over from the download,
// installs the new program and starts it; no update file is left.
void TestUpdateE2E::theUpdaterInstallsAndRestarts() {
    UpdateFixture f(TestSigner::fixed());
    f.ls.t.mainWindow.onDownLoader = [&f] { DownLoaderWindow::showFor(f.ctx()); };
    // The updater runs detached from this test: no message box, its failures on its error output.
    qputenv("TQ_SWAPSTEP_FAILURES", "stderr");
    TrayIcon tray;
    MainWindow window(f.ctx(), tray);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QFile built(QStringLiteral(TQ_SWAPSTEP_TESTKEY));
    QVERIFY(built.open(QIODevice::ReadOnly));
    f.installUpdater(built.readAll(), true);
    // The installed program, signed for the running version: the updater goes only forward from it.
    const QByteArray before = "#!/bin/sh\necho 2.0.0.09\n";
    QVERIFY(f.write(f.programFile(QStringLiteral("Tesquil_120")), before));
    QFile::setPermissions(f.programFile(QStringLiteral("Tesquil_120")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(f.write(f.programFile(QStringLiteral("Tesquil_120.minisig")),
                    f.signer.signFor(before, QStringLiteral("Tesquil_120"), QStringLiteral("2.0.0.09"))));
    const QByteArray program = "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$(pwd)\" > program-ran\n";
    f.publish(QStringLiteral("VerNum.dat"), "2.0.0.10");
    f.publish(QStringLiteral("Tesquil_120"), program);
    f.publish(QStringLiteral("UpdateData.dat"), f.description({QStringLiteral("Tesquil_120")}));

    window.findChild<QAction*>(QStringLiteral("MnuTitleUpdateFile"))->trigger();
    auto* loader = qobject_cast<DownLoaderWindow*>(f.ctx().update.Window.data());
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader));
    QTest::mouseClick(loader->updateButton(), Qt::LeftButton);

    // The program's own 5 s pause, then the updater's.
    const QString ran = f.programFile(QStringLiteral("program-ran"));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(ran).size() > 0; }, 40'000));
    QVERIFY(f.ctx().main.ProgramEnded);
    QFile mark(ran);
    QVERIFY(mark.open(QIODevice::ReadOnly));
    QCOMPARE(mark.readAll(), "0|" + QDir(f.ls.t.programDir()).canonicalPath().toUtf8() + "\n");
    QFile installed(f.programFile(QStringLiteral("Tesquil_120")));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), program);
    QVERIFY(QFileInfo(installed).isExecutable());
    for (const QString& name : f.programFiles())
        QVERIFY2(!name.startsWith(QLatin1String("UpdateFile")) && name != QLatin1String("UpdateData.dat"),
                 qPrintable(name));
}

QTEST_MAIN(TestUpdateE2E)
#include "tst_update_e2e.moc"
