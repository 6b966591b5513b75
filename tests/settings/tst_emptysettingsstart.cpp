// The whole program started on a settings file found empty (0 bytes) beside its password key: the
// box says so, then the main window opens on the defaults, and the first-run wizard never shows.
#include "Context.h"
#include "FreshFolders.h"
#include "Settings.h"
#include "mainwindow/StartForm.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/FileSettingsStore.h"
#include "platform/Protector.h"
#include "settings/ui/NewSetupDialog.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestEmptySettingsStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyFileIsNoFirstStart();
};

void TestEmptySettingsStart::emptyFileIsNoFirstStart() {
    FreshFolders fresh;
    const QString settingsDir = fresh.filePath(QStringLiteral("config/tessaly-quillon"));
    {
        // An earlier start stored a user; then the file lost everything.
        FileSettingsStore store(settingsDir);
        Protector protector(settingsDir);
        Ports ports;
        ports.settings = &store;
        ports.protector = &protector;
        Context ctx(ports, Paths(fresh.filePath(QStringLiteral("program"))));
        QVERIFY(WriteSetting(ctx, kAppName, QLatin1String(Splash::kFirstStartSection),
                             QLatin1String(Splash::kFirstStartKey), QStringLiteral("1")));
        QVERIFY(General::StoreUserPass(ctx, QStringLiteral("amy"), QStringLiteral("amypw")));
        QVERIFY(WriteSetting(ctx, kAppName, QStringLiteral("Options"), QStringLiteral("LastUser"),
                             QStringLiteral("amy")));
    }
    QFile file(settingsDir + QStringLiteral("/TQRev12.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    // Every box the program shows is answered; a wizard, were it shown, is recorded and closed.
    QStringList boxes;
    bool sawWizard = false;
    bool mainShownAtBox = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + u'|' + box->text();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<MainWindow*>(w) && w->isVisible()) mainShownAtBox = true;
            box->accept();
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<NewSetupDialog*>(w); d && d->isVisible()) {
                sawWizard = true;
                d->done(QDialog::Rejected);
            }
        }
    });
    watch.start(50);

    Program program;
    Context& ctx = program.ctx();
    QVERIFY(program.start());
    QVERIFY(!ctx.main.NewInstallPending);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QLatin1String("Settings File Damaged|The Settings File Was Empty!")),
             qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(QLatin1String("Please Enter Your Users Again In Setup.")),
             qPrintable(boxes[0]));

    // The one-second tick has shown the clock: it runs past the wizard's hand-off.
    QTRY_VERIFY_WITH_TIMEOUT(!ctx.main.TimeIs.text().isEmpty(), 20000);
    QVERIFY(program.window().isVisible());
    QVERIFY(!mainShownAtBox);
    QVERIFY(!sawWizard);
    QVERIFY(ctx.settings.CurrentUser.isEmpty());
    // The next start is no first start either.
    QCOMPARE(ReadSetting(ctx, kAppName, QLatin1String(Splash::kFirstStartSection),
                         QLatin1String(Splash::kFirstStartKey), ""),
             QStringLiteral("1"));
    watch.stop();
}

int main(int argc, char** argv) {
    // The program's browser profile may start the web engine, which refuses root without these.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    TestEmptySettingsStart tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_emptysettingsstart.moc"
