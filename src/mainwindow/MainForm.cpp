#include "mainwindow/MainForm.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "connection/AutoConnect.h"
#include "items/BidStatus.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/GridClicks.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "mainwindow/LinkMenus.h"
#include "mainwindow/MainLayout.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/PrivateFiles.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QDir>

namespace {

const QString kApp = QLatin1String(kAppName);

QString option(const Context& ctx, const char* key, const SettingDefault& def) {
    return ReadSetting(ctx, kApp, QLatin1String(Catalogue::Options::Section), QLatin1String(key), def);
}

qint64 optionInteger(const Context& ctx, const char* key, qint64 def, qint64 keep) {
    return ReadSettingInteger(ctx, kApp, QLatin1String(Catalogue::Options::Section), QLatin1String(key), def)
        .value_or(keep);
}

// Writes the value only when the key is missing or empty: the user's value is never replaced.
void writeWhenMissing(Context& ctx, const char* key, const QString& value) {
    if (!option(ctx, key, "").isEmpty()) return;
    WriteSetting(ctx, kApp, QLatin1String(Catalogue::Options::Section), QLatin1String(key), value);
}

QString localeValue(const Context& ctx, const char* key, const char* def) {
    return ReadSetting(ctx, kApp, QLatin1String(Catalogue::Locale::Section), QLatin1String(key), def);
}

void prepareGrid(Context& ctx) {
    static const char* const headers[6] = {"A", "Item Name", "Auction Ends", "Bids", "My Bid", "High Bid"};
    for (int c = 0; c < 6; ++c)
        ctx.main.ItemGrid.setTextMatrix(0, c, QString::fromLatin1(headers[c]));
}

void compactLayout(Context& ctx) {
    LayoutInputs in = ctx.mainWindow().layoutInputs();
    const QSize screen = ctx.mainWindow().screenSize();
    if (screen.isValid()) in.screen = QSize(screen.width() * in.tppx, screen.height() * in.tppy);
    const MainLayout layout = CompactLayout(in);
    ctx.main.LayoutLarge = false;
    ctx.main.Column1Width = layout.column1Width;
    ctx.mainWindow().applyLayout(layout);
}

} // namespace

namespace Main {

QString PlatformText() {
    // The start line names the Windows platform; there is none here, so the text is empty as it
    // is for a platform that cannot be told.
    return {};
}

QString ConnectionText(const Context& ctx) {
    return ctx.connection.DialType == 2 ? QStringLiteral(" - DSL/Cable") : QStringLiteral(" - Dial-Up");
}

QString StartLineText(const Context& ctx) {
    return QStringLiteral(" - Program Start") + PlatformText() + kProgramVersion + ConnectionText(ctx);
}

void SetUpdateAllToolTip(Context& ctx) {
    using namespace Catalogue::Options;
    const qint64 manual = optionInteger(ctx, ManualOption, ManualOptionDefault, 0);
    const QString scope = option(ctx, AutoUpdateOpt, SettingValue::numberText(AutoUpdateOptDefault));
    QString& tip = ctx.main.ToolbarTips[3];
    if (manual == 0 || scope == QLatin1String("0"))
        tip = QStringLiteral("Update All Auction Items");
    else if (scope == QLatin1String("1"))
        tip = QStringLiteral("Update All Current Category Items");
    else if (scope == QLatin1String("2"))
        tip = QStringLiteral("Update Selected Auction Item");
}

void SetSetClockToolTip(Context& ctx) {
    const bool site =
        ReadOptionFlag(ctx, QLatin1String(Catalogue::Options::TimeSync), Catalogue::Options::TimeSyncDefault);
    ctx.main.ToolbarTips[12] =
        site ? QStringLiteral("Synchronize Clock to eBay") : QStringLiteral("Synchronize Clock to NIST");
}

void Form_Load(Context& ctx) {
    using namespace Catalogue;
    MainState& m = ctx.main;

    // 1. The remembered user, and the login gate when that user asks for it.
    ctx.settings.CurrentUser = option(ctx, Options::LastUser, Options::LastUserDefault);
    if (!ctx.settings.CurrentUser.isEmpty() &&
        ReadSetting(ctx, kApp, QLatin1String(LogIn::Section), ctx.settings.CurrentUser,
                    LogIn::DefaultAtStartUp) == QLatin1String(LogIn::Asked)) {
        ctx.mainWindow().showLogin();
        if (m.ProgramEnded) return; // the gate's Exit
    }
    // 2-4. Layout, tray icon, grid.
    compactLayout(ctx);
    ctx.mainWindow().addTrayIcon();
    prepareGrid(ctx);
    // 5-6.
    writeWhenMissing(ctx, Options::Refresh, SettingValue::numberText(Options::RefreshAtStartUp));
    General::GetTimeZone(ctx);
    // 7-9.
    m.MnuAutoRunChecked = ReadOptionFlag(ctx, QLatin1String(Options::AutoRun), Options::AutoRunDefault);
    ConnectionState& c = ctx.connection;
    c.DialType = qint16(optionInteger(ctx, Options::AutoDialType, Options::AutoDialTypeDefault, c.DialType));
    if (c.DialType == 2) {
        m.MnuSubConnectEnabled = false;
        m.MnuSubHangupEnabled = false;
    }
    c.ConnectMinutes =
        qint16(optionInteger(ctx, Options::ConnectTime, Options::ConnectTimeDefault, c.ConnectMinutes));
    c.HangupMinutes =
        qint16(optionInteger(ctx, Options::HangupTime, Options::HangupTimeDefault, c.HangupMinutes));
    c.RetryDialSeconds =
        qint16(optionInteger(ctx, Options::RetryDialTime, Options::RetryDialTimeDefault, c.RetryDialSeconds));
    c.MaxDialAttempts =
        qint16(optionInteger(ctx, Options::MaxAttempts, Options::MaxAttemptsDefault, c.MaxDialAttempts));
    // 10-11.
    writeWhenMissing(ctx, Options::HomePage, SiteHosts::address(ctx, SiteHost::Home));
    writeWhenMissing(ctx, Options::Search,
                     SiteHosts::url(ctx, SiteHost::Pages, QStringLiteral("/search/items/basicsearch.html")));
    // 12. A missing Sound shows sound off, as every player of sounds and the settings dialog read it.
    SoundIconAtStartup(ctx);
    // 13-16.
    LoadRowColours(ctx);
    if (ReadOptionFlag(ctx, QLatin1String(Options::AutoAdd), Options::AutoAddDefault)) {
        m.AutoAddOn = true;
        m.MnuTitleAutoAddChecked = true;
    }
    SetUpdateAllToolTip(ctx);
    SetSetClockToolTip(ctx);
    // 17-19.
    OpLog::Open(ctx);
    OpLog::Write(ctx, StartLineText(ctx));
    // The locale values come before the list and the grid: end times are read and shown by them.
    General::LoadLocaleValues(ctx);
    // 20. The list first: the categories its items name go into the settings before the menus
    // are built, as settings lost or damaged would otherwise hide those items.
    Load_Auction_Items(ctx);
    AddListedCategories(ctx);
    Load_Categories_Menu(ctx);
    Load_ItemGrid(ctx);
    Load_Links_Menu(ctx);
    Load_Search_Menu(ctx);
    // 21-24.
    ctx.MsgLab().setText(kProgramTitle + QStringLiteral(" Version ") + kProgramVersion);
    // A folder that cannot take the list is said now, not after the first item is lost.
    CheckProgramFolder(ctx);
    if (ctx.ports.clipboard) ctx.clipboard().clear();
    if (ReadOptionFlag(ctx, QLatin1String(Options::AutoUpdateStart), Options::AutoUpdateStartDefault)) {
        ctx.main.ShiftState = 0;
        MnuSubToggleUpdate_Click(ctx);
    } else {
        m.UpdateMinutes = 0;
    }
    // Its pages hold the site's bid keys: the user's alone.
    PrivateFiles::ensureFolder(ctx.paths.savedItemsDir());
    // 25-28: the two site tooltips (the locale values and the clock format are loaded above).
    m.ToolbarTips[6] = localeValue(ctx, Locale::HomeTitle, Locale::HomeTitleDefault);
    m.ToolbarTips[7] = localeValue(ctx, Locale::SearchTitle, Locale::SearchTitleDefault);
    // 29-31.
    ctx.mainWindow().showNormal();
    const QPoint at = ctx.mainWindow().position();
    m.WinTop = at.y();
    m.WinLeft = at.x();
    m.StartupPending = true;
    RefreshTrayTip(ctx);
}

void Form_Unload(Context& ctx) {
    MainState& m = ctx.main;
    if (m.ProgramEnded) return;
    m.ProgramEnded = true;
    // Whatever waits now (a refresh, a bid's exchange, a sound's pause) gives up, and no tick
    // runs on a closed log.
    if (ctx.ports.pump) ctx.pump().end();
    // The last saves reach the disk, and a failure among them the log, before the end.
    FinishListSaves(ctx);
    OpLog::Write(ctx, QStringLiteral(" - Program Ended"));
    OpLog::Close(ctx);
    if (ctx.bidding.ScanItems) ctx.bidding.ScanItems->setEnabled(false);
    ctx.mainWindow().removeTrayIcon();
    ctx.mainWindow().quitProgram();
}

QString TrayTooltipText(const Context& ctx) {
    const QString text = QStringLiteral("Total Items=") + QString::number(ctx.items.ItemCount) +
                         QStringLiteral(", Category ") + CurrentCategoryName(ctx) + QLatin1Char('=') +
                         QString::number(ctx.items.GridCount);
    return text.left(127);
}

QPoint RestorePlacement(const QPoint& hidden, const QSize& window, const QSize& screen) {
    auto clamp = [](int at, int limit) {
        if (at < 0) return 0;
        if (at > limit) return limit;
        return at;
    };
    return QPoint(clamp(hidden.x(), screen.width() - window.width()),
                  clamp(hidden.y(), screen.height() - window.height()));
}

void TrayIcon_Activated(Context& ctx, TrayClick click) {
    MainState& m = ctx.main;
    m.TrayTip = TrayTooltipText(ctx);
    MainWindowPort& w = ctx.mainWindow();
    w.modifyTrayIcon(m.TrayTip, QString(), 0, 4);
    if (click == TrayClick::Left) {
        if (w.isVisible()) {
            const QPoint at = w.position();
            w.hide();
            m.WinTop = at.y();
            m.WinLeft = at.x();
            return;
        }
        w.showNormal();
        const QPoint at = RestorePlacement(QPoint(m.WinLeft, m.WinTop), w.frameSize(), w.screenSize());
        m.WinTop = at.y();
        m.WinLeft = at.x();
        w.move(at);
        w.activate();
        General::SetOnTop(ctx, m.MainHwnd, -1);
        General::SetOnTop(ctx, m.MainHwnd, 0);
        // The Auto List bar stays above the window it came back over.
        if (ctx.items.AutoListOn) General::SetOnTop(ctx, ctx.items.GroupAddHwnd, -1);
    } else if (click == TrayClick::Right) {
        w.activate();
        w.popupTrayMenu();
    }
}

void RefreshTrayTip(Context& ctx) {
    MainState& m = ctx.main;
    const QString tip = TrayTooltipText(ctx);
    // The window's first mirror runs before the program hands it to the context: nothing is
    // noted as shown until it is.
    if (tip == m.TrayTip || !ctx.ports.mainWindow) return;
    m.TrayTip = tip;
    ctx.mainWindow().modifyTrayIcon(m.TrayTip, QString(), 0, 4);
}

void Form_Resize(Context& ctx, bool minimized) {
    if (!minimized || !ctx.main.TrayHostAvailable) return;
    MainWindowPort& w = ctx.mainWindow();
    w.showNormal();
    const QPoint at = w.position();
    ctx.main.WinTop = at.y();
    ctx.main.WinLeft = at.x();
    w.hide();
}

void Form_KeyDown(Context& ctx, int keyCode, int shift) {
    ctx.main.ShiftState = qint16(shift);
    ctx.items.SoundPlaying = false;
    if (ctx.mainWindow().opLogVisible() &&
        (keyCode == KeyReturn || keyCode == KeyEscape || keyCode == KeySpace)) {
        ctx.mainWindow().hideOpLog();
        ctx.MsgLab().setText(QString());
    }
    switch (keyCode) {
    case KeyEscape:
        AutoConnect::EscapePressed(ctx);
        break;
    case KeyDelete:
        if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) break;
        Delete_Item(ctx);
        break;
    case KeyF6:
        MnuSubToggleUpdate_Click(ctx);
        break;
    case KeyF7:
        Change_Category_Click(ctx);
        break;
    case KeyF8:
        MnuSubScrSize_Click(ctx);
        break;
    case KeyF9:
        Toggle_Sound_Click(ctx);
        break;
    case KeyF12:
        DOSPEC(ctx);
        break;
    default:
        break;
    }
}

void Form_KeyUp(Context& ctx) {
    ctx.main.ShiftState = 0;
}

} // namespace Main

namespace Main {

QString UnsavedExitText(const Context& ctx) {
    return QStringLiteral("The Item List Could Not Be Saved - ") + ctx.items.ListSaveFailure +
           QStringLiteral(". Changes Made Since Then Will Be Lost.");
}

bool RequestExit(Context& ctx) {
    MainState& m = ctx.main;
    if (m.ProgramEnded) return true;
    // The question stands once: a second Exit while it is open changes nothing.
    if (m.ExitQuestionOpen) return false;
    // The outcome of the saves on their way decides.
    FinishListSaves(ctx);
    if (!ctx.items.ListSaveFailed || m.SessionEnding) {
        Form_Unload(ctx);
        return true;
    }
    m.ExitQuestionOpen = true;
    ctx.mainWindow().askExitUnsaved(UnsavedExitText(ctx), [&ctx](MainWindowPort::UnsavedExitAnswer answer) {
        ctx.main.ExitQuestionOpen = false;
        switch (answer) {
        case MainWindowPort::UnsavedExitAnswer::TryAgain:
            // Saved now, the program ends; failed again, the question comes again with the reason.
            SaveItemListNow(ctx, false);
            RequestExit(ctx);
            return;
        case MainWindowPort::UnsavedExitAnswer::ExitAnyway:
            Form_Unload(ctx);
            return;
        case MainWindowPort::UnsavedExitAnswer::Cancel:
            return;
        }
    });
    return false;
}

void SessionEnding(Context& ctx) {
    if (ctx.main.ProgramEnded) return;
    ctx.main.SessionEnding = true;
    FinishListSaves(ctx);
    if (!ctx.items.ListSaveFailed) return;
    // Nobody is there to answer: one last try, and its outcome in the log.
    if (SaveItemListNow(ctx, false))
        OpLog::Write(ctx, QStringLiteral(" - Session Ending - Item List Saved"));
    else
        OpLog::Write(ctx, QStringLiteral(" - Session Ending - Item List Not Saved - ") +
                              ctx.items.ListSaveFailure);
}

void EndedBySignal(Context& ctx, const QString& signalName) {
    if (ctx.main.ProgramEnded) return;
    OpLog::Write(ctx, QStringLiteral(" - ") + signalName + QStringLiteral(" Received - Program Ending"));
    // As at the end of the session: the saves on their way are finished, a failed one is tried
    // once more, and nothing is asked.
    SessionEnding(ctx);
    RequestExit(ctx);
}

} // namespace Main

void MnuExit_Click(Context& ctx) {
    Main::RequestExit(ctx);
}

void MnuSysTrayExit_Click(Context& ctx) {
    Main::RequestExit(ctx);
}

void MnuSubToggleUpdate_Click(Context& ctx) {
    MainState& m = ctx.main;
    if (m.ShiftState <= 0) {
        if (m.UpdateMinutes <= 0) {
            const qint64 minutes =
                std::clamp<qint64>(optionInteger(ctx, Catalogue::Options::Refresh,
                                                 Catalogue::Options::RefreshDefaultAtToggle, 0),
                                   0, kMaxUpdateMinutes);
            if (minutes == 0) {
                ctx.MsgLab().setText(QStringLiteral("Error! Preset Update Time Is Set To Zero!"));
                ctx.mainWindow().beep();
                return;
            }
            m.UpdateMinutes = qint32(minutes);
            m.UpdateCountdown = m.UpdateMinutes * 60;
            ctx.MsgLab().setText(QStringLiteral("Auto Update is On..."));
        } else {
            m.UpdateMinutes = 0;
            m.UpdateCountdown = 0;
            m.TimeToUpdateLab.setText(QStringLiteral("00:00"));
            ctx.MsgLab().setText(QStringLiteral("Auto Update is Off..."));
        }
        return;
    }
    int step = 0;
    switch (m.ShiftState) {
    case 1:
        step = 1;
        break;
    case 2:
        step = 5;
        break;
    case 3:
        step = 10;
        break;
    default:
        break;
    }
    const qint64 sum = qint64(m.UpdateMinutes) + step;
    if (sum <= kMaxUpdateMinutes) {
        m.UpdateMinutes = qint32(sum);
        m.UpdateCountdown = m.UpdateMinutes * 60;
    } else {
        // The countdown already running keeps its value.
        m.UpdateMinutes = kMaxUpdateMinutes;
    }
    // The text shows the period actually set.
    ctx.MsgLab().setText(QStringLiteral("Custom Auto Update Time....") + QString::number(m.UpdateMinutes) +
                         QStringLiteral(" Minutes"));
}

void MnuTitleKOT_Click(Context& ctx) {
    // Bringing the window back from the notification area takes it off the top; without a tray
    // host nothing would, so choosing the entry again does.
    const bool off = !ctx.main.TrayHostAvailable && ctx.window().isOnTop(ctx.main.MainHwnd);
    General::SetOnTop(ctx, ctx.main.MainHwnd, off ? 0 : -1);
}

void TimeIs_MouseMove(Context& ctx) {
    const QDate today = ctx.timeLocale().toLocal(ctx.clock().nowUtcMs()).date();
    ctx.main.TimeIsToolTip = General::FormatLongDate(ctx, today, 0, WinLocale::DATE_LONGDATE) +
                             QStringLiteral("  ") + ctx.items.TimeZoneName;
}

void MsgLab_Click(Context& ctx) {
    // The user has seen the last error.
    if (ctx.ports.status) ctx.MsgLab().setLastError(QString());
    Change_Category_Click(ctx);
}

QString MsgLabToolTip(const Context& ctx, const QString& text, bool cut) {
    const QString lastError = ctx.ports.status ? ctx.ports.status->lastError() : QString();
    if (!lastError.isEmpty()) return lastError;
    return cut ? text : QStringLiteral("Click to Change Categories");
}

void SoundIcon_Click(Context& ctx) {
    Toggle_Sound_Click(ctx);
}

void TimeToUpdateLab_Click(Context& ctx) {
    MnuSubToggleUpdate_Click(ctx);
}

void DOSPEC(Context&) {}

void MnuSubViewOpLog_Click(Context& ctx) {
    const OpLog::Viewer view = OpLog::ViewerText(ctx);
    if (view.ok) ctx.mainWindow().showOpLog(view.text);
}

void MnuTitleClear_Click(Context& ctx) {
    if (const std::optional<QString> text = OpLog::ClearLog(ctx, ctx.mainWindow().opLogVisible()))
        ctx.mainWindow().setOpLogText(*text);
}
