#include "mainwindow/ui/Program.h"

#include "Context.h"
#include "bidding/BidChannels.h"
#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"
#include "items/PageChannel.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StartForm.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "mainwindow/ui/WebBrowserPort.h"
#include "platform/AlsaSoundPlayer.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/FileSettingsStore.h"
#include "platform/LinuxSystemFacts.h"
#include "platform/NetworkSession.h"
#include "platform/Paths.h"
#include "platform/Protector.h"
#include "platform/SingleInstance.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "platform/ui/PumpDriver.h"
#include "platform/ui/QtClipboard.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtPrintPort.h"
#include "platform/ui/QtWindowPort.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

struct Program::Parts {
    Paths paths = Paths::fromEnvironment();
    SystemClock clock;
    EventPump pump{clock};
    std::unique_ptr<FileSettingsStore> settings = FileSettingsStore::atDefaultLocation();
    AlsaSoundPlayer sound{QStringLiteral("default"), paths.soundsDir() + QStringLiteral("/General.wav")};
    QtDialogs dialogs;
    QtWindowPort windowPort;
    TimeLocale timeLocale = TimeLocale::system();
    StatusLine status;
    Protector protector{FileSettingsStore::defaultFolder()};
    NetworkSession network;
    QtClipboard clipboard;
    QtPrintPort printer;
    // The dial-up entries stay empty until the dial-up layer lists them.
    LinuxSystemFacts systemFacts{[] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize();
    }};
    SingleInstance instance;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<WebBrowserPort> browser;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SplashWindow> splash;
    std::unique_ptr<PumpDriver> driver;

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
        p.printer = &printer;
        p.systemFacts = &systemFacts;
        return p;
    }
};

Program::Program() : d(std::make_unique<Parts>()) {
    d->ctx = std::make_unique<Context>(d->ports(), d->paths);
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
    if (!Splash::EnsureSingleInstance(ctx, d->instance)) return false;

    // The start form.
    Splash::CheckFirstStart(ctx);
    d->splash = std::make_unique<SplashWindow>();
    d->splash->centerOnScreen();

    // The main window with its timers, which run from its creation on.
    d->tray = std::make_unique<TrayIcon>();
    d->window = std::make_unique<MainWindow>(ctx, *d->tray);
    d->window->setAboutBox(d->splash.get());
    d->dialogs.setParent(d->window.get());
    d->browser = std::make_unique<WebBrowserPort>(ctx);
    ctx.ports.mainWindow = d->window.get();
    ctx.ports.browser = d->browser.get();
    ctx.main.MainHwnd = QtWindowPort::handleOf(d->window.get());
    ctx.main.TrayHostAvailable = TrayIcon::hostAvailable();
    TrayIcon* tray = d->tray.get();
    ctx.main.AddTrayIcon = [tray](Context&) { tray->AddTrayIcon(); };
    ctx.main.RemoveTrayIcon = [tray](Context&) { tray->RemoveTrayIcon(); };
    ctx.main.ModifyTrayIcon = [tray](const QString& text, const QString& title, quint32 info, quint32 flags) {
        tray->ModifyTrayIcon(text, title, info, flags);
    };
    ctx.main.QuitProgram = [](Context&) { QCoreApplication::exit(0); };
    ctx.main.OpenGettingStarted = [](Context& c) { MnuSubGS_Click(c); };

    PageChannel::openChannels(ctx);
    BidChannels::connectHandlers(ctx);
    Scheduler::openTimers(ctx);
    DisplayTime::openTimer(ctx);
    d->driver = std::make_unique<PumpDriver>(d->pump);
    d->driver->start();

    // The start form hands over at once; showing the main window the first time runs its
    // start-up.
    d->splash->ExitSplash();
    Main::Form_Load(ctx);
    return true;
}

int Program::exec() {
    return QApplication::exec();
}
