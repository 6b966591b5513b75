#include "mainwindow/ui/Program.h"

#include "ProgramInfo.h"

#include "Context.h"
#include "Settings.h"
#include "bidding/BidChannels.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "connection/AutoConnect.h"
#include "connection/ManualConnect.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StartForm.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "mainwindow/ui/WebBrowserPort.h"
#include "platform/AlsaSoundPlayer.h"
#include "platform/Clock.h"
#include "platform/DBusNotifier.h"
#include "platform/EndSignals.h"
#include "platform/EventPump.h"
#include "platform/FileSettingsStore.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/NetworkSession.h"
#include "platform/NmDialUp.h"
#include "platform/Paths.h"
#include "platform/ProgramStarter.h"
#include "platform/Protector.h"
#include "platform/SecretServiceVault.h"
#include "platform/SingleInstance.h"
#include "platform/SnapshotWriter.h"
#include "platform/SoundQueue.h"
#include "platform/StatusLine.h"
#include "platform/TcpDaytimePort.h"
#include "platform/TimeLocale.h"
#include "platform/ui/PumpDriver.h"
#include "platform/ui/QtClipboard.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtPrintPort.h"
#include "platform/ui/QtWindowPort.h"
#include "platform/ui/X11InputPlayer.h"
#include "platform/ui/X11InputRecorder.h"
#include "settings/ui/SetupDialog.h"
#include "site/PageChannel.h"
#include "update/ui/DownLoaderWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

struct Program::Members {
    Paths paths = Paths::fromEnvironment();
    SystemClock clock;
    EventPump pump{clock};
    std::unique_ptr<FileSettingsStore> settings = FileSettingsStore::atDefaultLocation();
    AlsaSoundPlayer sound{QStringLiteral("default"), paths.soundsDir() + QStringLiteral("/General.wav")};
    QtDialogs dialogs{kProgramTitle};
    QtWindowPort windowPort;
    TimeLocale timeLocale = TimeLocale::system();
    StatusLine status;
    // The password key in the desktop's keyring when one answers; the wait lets ticks run.
    SecretServiceVault vault{
        QStringLiteral("Tessaly Quillon II"),
        [this](const std::function<bool()>& done, qint64 ms) { return pump.waitUntil(done, ms); }};
    Protector protector{FileSettingsStore::defaultFolder(), &vault};
    NetworkSession network;
    TcpDaytimePort daytime;
    DetachedStarter starter;
    QtClipboard clipboard;
    QtPrintPort printer;
    LinuxSystemFacts systemFacts{[] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize();
    }};
    // Beside the files it protects: any two programs on the same settings or program folder.
    SingleInstance instance{SingleInstance::lockPathsFor(settings->folder(), paths.programDir())};
    NmDialUp dialUp{pump};
    // Where balloons go when no tray host shows the icon.
    DBusNotifier notifier{QStringLiteral("Tessaly Quillon II")};
    X11InputPlayer input;
    X11InputRecorder recorder;
    // Outlives the context: its end waits for the last save.
    SnapshotWriter listWriter;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<WebBrowserPort> browser;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SplashWindow> splash;
    std::unique_ptr<PumpDriver> driver;
    // Goes before the context its sounds' repeats read.
    std::unique_ptr<SoundQueue> soundQueue;
    std::unique_ptr<EndSignals> endSignals;

    Ports ports() {
        Ports p;
        p.clock = &clock;
        p.pump = &pump;
        p.settings = settings.get();
        p.sound = &sound;
        p.dialogs = &dialogs;
        p.window = &windowPort;
        p.timeLocale = &timeLocale;
        p.status = &status;
        p.protector = &protector;
        p.network = &network;
        p.clipboard = &clipboard;
        p.dialUp = &dialUp;
        p.input = &input;
        p.recorder = &recorder;
        p.printer = &printer;
        p.systemFacts = &systemFacts;
        p.listWriter = &listWriter;
        p.notifier = &notifier;
        p.daytime = &daytime;
        p.starter = &starter;
        return p;
    }
};

Program::Program() : d(std::make_unique<Members>()) {
    d->ctx = std::make_unique<Context>(d->ports(), d->paths);
    d->dialogs.setWaitBelow([this] { return d->pump.engaged(); });
    d->soundQueue = std::make_unique<SoundQueue>(d->sound);
    d->ctx->ports.soundQueue = d->soundQueue.get();
}

Program::~Program() {
    if (d->driver) d->driver->stop();
    // The windows go before the context they read.
    d->splash.reset();
    d->window.reset();
    d->browser.reset();
    d->tray.reset();
}

Context& Program::ctx() {
    return *d->ctx;
}

MainWindow& Program::window() {
    return *d->window;
}

bool Program::start() {
    Context& ctx = *d->ctx;
    if (!Splash::EnsureSingleInstance(ctx, d->instance, d->settings->folder())) return false;
    if (Splash::PrepareFiles(ctx, d->settings->folder())) {
        // The start put another program in place of this one's file: that one goes on instead,
        // with the same arguments, and takes the locks this one lets go.
        const QStringList args = QCoreApplication::arguments().mid(1);
        const QString error = d->instance.handOver(d->paths.file(QStringLiteral("Tesquil_120")), args);
        ctx.settings.PendingLogLines << QStringLiteral("The updated program could not be started: ") + error;
        // This one goes on as it can: what is left of the start's work, the journal gone.
        if (!Splash::EnsureSingleInstance(ctx, d->instance, d->settings->folder())) return false;
        Splash::PrepareFiles(ctx, d->settings->folder());
    }

    // The start form.
    Splash::CheckFirstStart(ctx);
    // A settings file that could not be read is said before anything else.
    ReportSettingsFile(ctx);
    d->splash = std::make_unique<SplashWindow>();
    d->splash->centerOnScreen();

    // The main window with its timers, which run from its creation on.
    d->tray = std::make_unique<TrayIcon>();
    d->window = std::make_unique<MainWindow>(ctx, *d->tray);
    d->window->setAboutBox(d->splash.get());
    d->dialogs.setParent(d->window.get());
    d->browser = std::make_unique<WebBrowserPort>(ctx);
    d->driver = std::make_unique<PumpDriver>(d->pump);
    ctx.ports.mainWindow = d->window.get();
    ctx.ports.browser = d->browser.get();
    ctx.main.MainHwnd = QtWindowPort::handleOf(d->window.get());
    ctx.main.TrayHostAvailable = TrayIcon::hostAvailable();
    // A logout or a kill ends the program as the session's end does, its saves finished.
    d->endSignals = std::make_unique<EndSignals>();
    QObject::connect(d->endSignals.get(), &EndSignals::received, d->window.get(),
                     [this](int signal) { Main::EndedBySignal(*d->ctx, EndSignals::nameOf(signal)); });
    // Before the windows go: no more ticks, and the browser windows close.
    QObject::connect(d->window.get(), &MainWindow::quitting, [this] {
        d->driver->stop();
        if (d->browser) d->browser->closeAll();
    });

    PageChannel::openChannels(ctx);
    BidChannels::connectHandlers(ctx);
    Scheduler::openTimers(ctx);
    DisplayTime::openTimer(ctx);
    AutoConnect::openTimers(ctx);
    // The report lists the dial-up entries with only the lengths of their stored user and password.
    d->systemFacts.setDialUpSource([this]() -> std::optional<QList<DialUpEntryFacts>> {
        QList<DialUpEntryFacts> out;
        for (const QString& name : d->dialUp.entries()) {
            QString user, password;
            d->dialUp.entryDialParams(name, user, password);
            out.append({name, int(user.size()), int(password.size())});
        }
        return out;
    });
    d->driver->start();

    // The start form hands over at once; showing the main window the first time runs its
    // start-up.
    d->splash->ExitSplash();
    Main::Form_Load(ctx);
    // The log is open now.
    ReportSettingsFile(ctx);
    // Ended before the loop runs (the login gate's Exit): exit() would find no loop to end.
    return !ctx.main.ProgramEnded;
}

int Program::exec() {
    return QApplication::exec();
}
