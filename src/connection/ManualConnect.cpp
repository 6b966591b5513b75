#include "connection/ManualConnect.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "connection/RAS.h"
#include "connection/SysHook.h"
#include "platform/DialUp.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"

namespace General {

int IsOnline(Context& ctx) {
    return ctx.ports.dialUp && ctx.ports.dialUp->isOnline() ? 1 : 0;
}

} // namespace General

namespace Connection {

bool InternetAutodial(Context& ctx) {
    ConnectionState& c = ctx.connection;
    c.LastDialWasUp = false;
    if (!ctx.ports.dialUp || c.DialInProgress) return false;
    c.DialInProgress = true;
    const DialUp::DialResult r = ctx.ports.dialUp->autodial();
    c.DialInProgress = false;
    c.LastDialWasUp = r.code == 0 && r.wasUp;
    return r.code == 0;
}

void PlayConnectMacro(Context& ctx) {
    MainWindowPort* w = ctx.ports.mainWindow;
    if (w && w->isVisible()) {
        w->hide();
        SysHook::PlayMacro(ctx);
        w->showNormal();
    } else {
        SysHook::PlayMacro(ctx);
    }
}

void SyncConnectMenus(Context& ctx) {
    const bool on = ctx.connection.DialType != 2;
    ctx.main.MnuSubConnectEnabled = on;
    ctx.main.MnuSubHangupEnabled = on;
}

} // namespace Connection

void MnuSubConnect_Click(Context& ctx) {
    OpLog::Write(ctx, QStringLiteral(" - Manual Dial Initiated"));
    ctx.MsgLab().setText(QStringLiteral("Attempting to Connect...."));
    ctx.pump().pauseMs(1000);
    bool ok = false;
    switch (ctx.connection.DialType) {
    case 0:
        ok = Connection::InternetAutodial(ctx);
        break;
    case 1:
        ok = RAS::DialConnection(ctx) == 0;
        break;
    case 3:
        if (SysHook::LoadMacro(ctx) > 0) Connection::PlayConnectMacro(ctx);
        return;
    default:
        return;
    }
    if (ok) {
        ctx.MsgLab().setText(QStringLiteral("Connection Established...."));
        OpLog::Write(ctx, QStringLiteral(" - Connection Established"));
    } else {
        ctx.MsgLab().setText(QStringLiteral("Manual Dial Failed to Connect...."));
        OpLog::Write(ctx, QStringLiteral(" - Manual Dial Failed to Connect"));
    }
    // "Established" may only mean the machine is on line by other means.
    const QString why = ctx.ports.dialUp ? ctx.ports.dialUp->unavailableReason() : QString();
    if (!why.isEmpty()) OpLog::Write(ctx, QStringLiteral(" - Dial-up Not Available: ") + why);
}

void MnuSubHangup_Click(Context& ctx) {
    ctx.MsgLab().setText(QStringLiteral("Hanging up...."));
    ctx.pump().pauseMs(1000);
    if (RAS::HangupAll(ctx) == 0) ctx.MsgLab().setText(QStringLiteral("No Connection to Hang Up...."));
}
