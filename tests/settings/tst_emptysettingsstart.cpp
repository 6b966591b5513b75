// The whole program started on a settings file found empty (0 bytes) beside its password key: the
// box says so, then the main window opens on the defaults, and the first-run wizard never shows.
// The item list outlived the settings: the categories its items name are taken from it, so every
// item is still in a category the user can show.
#include "Context.h"
#include "FreshFolders.h"
#include "Settings.h"
#include "items/ItemListFormat.h"
#include "mainwindow/StartForm.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/FileSettingsStore.h"
#include "platform/Protector.h"
#include "settings/ui/NewSetupDialog.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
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
    // Eight items in three categories, whose names only the lost settings held.
    const QStringList categories{"General", "General", "Lamps",        "General",
                                 "Lamps",   "Lamps",   "Closed Items", "Closed Items"};
    AuctionItemList list(1);
    list[0].ItemNum = QString::number(categories.size());
    for (int i = 0; i < categories.size(); ++i) {
        AuctionItem it;
        it.ItemNum = QString::number(1001 + i);
        it.Title = QStringLiteral("Item ") + it.ItemNum;
        it.Category = categories[i];
        it.ChangeFlags = QStringLiteral("0");
        it.Qty = QStringLiteral("1");
        list.append(it);
    }
    QFile listFile(fresh.filePath(QStringLiteral("program/Auction Items.dat")));
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    QVERIFY(listFile.write(ItemListFormat::encode(list)) > 0);
    listFile.close();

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
    QVERIFY2(boxes[0].contains(QLatin1String("Categories Missing From It Are Taken From The Item List")),
             qPrintable(boxes[0]));

    // The one-second tick has shown the clock: it runs past the wizard's hand-off.
    QTRY_VERIFY_WITH_TIMEOUT(!ctx.main.TimeIs.text().isEmpty(), 20000);
    QVERIFY(program.window().isVisible());
    QVERIFY(!mainShownAtBox);
    QVERIFY(!sawWizard);
    QVERIFY(ctx.settings.CurrentUser.isEmpty());
    // Every item is reachable: its category is in the settings and in the Select menu, and
    // choosing each category there shows its items.
    QCOMPARE(ListSection(ctx, kAppName, QStringLiteral("Categories")).value_or(SettingsList()),
             (SettingsList{{"General", "0"}, {"Lamps", "0"}, {"Closed Items", "0"}}));
    QMenu* select = nullptr;
    for (QMenu* m : program.window().findChildren<QMenu*>())
        if (m->title() == QLatin1String("Select")) select = m;
    QVERIFY(select);
    QTRY_COMPARE(select->actions().size(), 3);
    QStringList names, shown;
    for (QAction* entry : select->actions()) {
        names << entry->text();
        entry->trigger();
        QVERIFY(entry->isChecked());
        for (int r = 1; r <= ctx.items.GridCount; ++r) {
            const AuctionItem& it = ctx.items.AucItems[ctx.items.GridIndex[r]];
            QCOMPARE(it.Category, entry->text());
            shown << it.ItemNum;
        }
    }
    QCOMPARE(names, (QStringList{"Closed Items", "General", "Lamps"}));
    shown.sort();
    QCOMPARE(shown, (QStringList{"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008"}));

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
