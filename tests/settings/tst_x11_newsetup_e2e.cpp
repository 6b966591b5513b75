// A first start of the whole program under Xvfb, from fresh folders: the wizard follows the start
// form, the user sets up the local site's user and a mobile dial-up profile of the scripted
// NetworkManager, and leaves through Getting Started into a working main window.
#include "Context.h"
#include "FakeNetworkManager.h"
#include "FreshFolders.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "Settings.h"
#include "items/ItemList.h"
#include "mainwindow/ui/BrowserWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "settings/ui/NewSetupDialog.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

class TestNewSetupE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartThroughTheWizard();
};

namespace {

NewSetupDialog* shownWizard() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<NewSetupDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// What the user did in the wizard, and what was seen on the way.
struct WizardRun {
    bool done = false;
    bool mainHidden = false;
    bool active = false; // the wizard had the keyboard once shown
    QString typedAtOnce; // what landed in the user field, typed where the keyboard was
    QStringList pages;   // the page shown after each step
    QStringList entries;
    QString selected;
    QString zone;
    QString failure;
};

void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
}

// Plays the user once the wizard is up; the wizard runs modally inside the program's tick.
void playWizardWhenShown(Context& ctx, WizardRun& run) {
    QTimer::singleShot(200, [&ctx, &run] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            run.failure += QStringLiteral("message: ") + box->text() + u'\n';
            box->reject();
        }
        NewSetupDialog* d = shownWizard();
        if (!d) {
            playWizardWhenShown(ctx, run);
            return;
        }
        run.mainHidden = !ctx.mainWindow().isVisible();
        run.active = QTest::qWaitForWindowActive(d, 5000);
        auto page = [&] { run.pages << QString::number(d->pages()->currentIndex()); };
        page();
        QTest::mouseClick(d->nextButton(), Qt::LeftButton);
        page();
        if (QWidget* at = QApplication::focusWidget()) QTest::keyClicks(at, QStringLiteral("demouser"));
        run.typedAtOnce = d->userBox()->text();
        d->userBox()->clear();
        type(d->userBox(), QStringLiteral("demouser"));
        type(d->passBox(), QStringLiteral("demopass"));
        type(d->confirmBox(), QStringLiteral("demopass"));
        QTest::mouseClick(d->nextButton(), Qt::LeftButton);
        page();
        QTest::mouseClick(d->connectionOption(2), Qt::LeftButton);
        for (int i = 0; i < d->entryList()->count(); ++i)
            run.entries << d->entryList()->itemText(i);
        run.selected = d->entryList()->currentText();
        QTest::mouseClick(d->nextButton(), Qt::LeftButton);
        page();
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("TZoneLab"))) run.zone = l->text();
        QTest::mouseClick(d->finishButton(), Qt::LeftButton);
        page();
        run.done = true;
        QTest::mouseClick(d->gettingStartedButton(), Qt::LeftButton);
    });
}

} // namespace

void TestNewSetupE2E::firstStartThroughTheWizard() {
    FreshFolders fresh;
    const QString help = fresh.filePath(QStringLiteral("program/Help"));
    QDir().mkpath(help);
    QVERIFY(QFile::copy(QStringLiteral(TQ_RESOURCES "/Help/Getting Started.Htm"),
                        help + QStringLiteral("/Getting Started.Htm")));

    // A mobile profile beside the wired line, which is up.
    FakeNetworkManager nm(FakeNetworkManager::mobileBesideWired(QStringLiteral("stored")));
    QVERIFY(nm.started());

    MockSite site;
    QVERIFY(site.start());
    QVERIFY(site.startDaytime());
    site.addUser(QStringLiteral("demouser"), QStringLiteral("demopass"));
    MockAuction lot;
    lot.item = QStringLiteral("3051009001");
    lot.title = QStringLiteral("Brass Lamp");
    lot.seller = QStringLiteral("seller");
    lot.endUtcMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 3600) * 1000;
    site.addAuction(lot);

    Program program;
    Context& ctx = program.ctx();
    // Only the site's addresses and its daytime server: everything else is a first start.
    QVERIFY(LocalSite::pointAt(ctx, site));

    WizardRun run;
    playWizardWhenShown(ctx, run);
    QVERIFY(program.start());
    QVERIFY(ctx.main.NewInstallPending);
    QCOMPARE(ReadSetting(ctx, kAppName, QStringLiteral("Install"), QStringLiteral("Started"), ""),
             QStringLiteral("1"));
    MainWindow& window = program.window();

    QTRY_VERIFY_WITH_TIMEOUT(run.done, 20000);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY(run.mainHidden);
    QVERIFY(run.active);
    QCOMPARE(run.typedAtOnce, QStringLiteral("demouser"));
    QCOMPARE(run.pages, (QStringList{"0", "1", "2", "3", "4"}));
    QCOMPARE(run.entries, QStringList{"Mobile"});
    QCOMPARE(run.selected, QStringLiteral("Mobile"));
    // The zone as the start-up read it.
    QVERIFY(!run.zone.isEmpty());
    QCOMPARE(run.zone, ctx.items.TimeZoneName);

    // Back in the main window; the Getting Started page opens.
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && !shownWizard(), 10000);
    QVERIFY(!ctx.main.NewInstallPending);
    auto gettingStarted = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<BrowserWindow*>(w); b && b->isVisible())
                if (b->view()->url().fileName() == QLatin1String("Getting Started.Htm")) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(gettingStarted(), 30000);

    // The settings.
    const QString stored =
        ReadSetting(ctx, kAppName, QStringLiteral("Users"), QStringLiteral("demouser"), "");
    QVERIFY(!stored.isEmpty() && !stored.contains(QLatin1String("demopass")));
    QCOMPARE(General::ReadStoredPass(ctx, QStringLiteral("demouser")).text, QStringLiteral("demopass"));
    QCOMPARE(ReadSetting(ctx, kAppName, QStringLiteral("Options"), QStringLiteral("AutoDialType"), ""),
             QStringLiteral("1"));
    QCOMPARE(ReadSetting(ctx, kAppName, QStringLiteral("DUN"), QStringLiteral("ConName"), ""),
             QStringLiteral("Mobile"));
    QCOMPARE(ctx.connection.DialType, qint16(1));
    QCOMPARE(ctx.settings.CurrentUser, QStringLiteral("demouser"));
    QVERIFY2(window.windowTitle().contains(QLatin1String("User: demouser")) &&
                 window.windowTitle().contains(QLatin1String("Category: General")),
             qPrintable(window.windowTitle()));
    QVERIFY(QDir(fresh.filePath(QStringLiteral("program/Saved Items"))).exists());

    // Auto Add is on: a copied item number is added.
    QVERIFY(ctx.main.AutoAddOn);
    QApplication::clipboard()->setText(QStringLiteral("3051009001"));
    QTRY_VERIFY_WITH_TIMEOUT(FindItemIndex(ctx, QStringLiteral("3051009001")) > 0 && !ctx.site().DLBusy(),
                             20000);
    QCOMPARE(ctx.items.AucItems[FindItemIndex(ctx, QStringLiteral("3051009001"))].Title,
             QStringLiteral("Brass Lamp"));
}

// The scripted NetworkManager is this program, started again as its own process.
int main(int argc, char** argv) {
    const int served = FakeNetworkManager::serveIfAsked(argc, argv);
    if (served >= 0) return served;
    QApplication app(argc, argv);
    TestNewSetupE2E tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_x11_newsetup_e2e.moc"
