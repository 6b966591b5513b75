/*
 * Carries out File > Connect and File > Hangup, and holds connection helpers used elsewhere too.
 * Connect chooses by the dial type between an autodial, a dial of the stored entry and the connect
 * macro, and turns the code of either dial into a status text and a log line. InternetAutodial and
 * RAS::DialConnection share DialInProgress, so one refuses while the other runs. Both also leave
 * LastDialWasUp behind, which tells the connection test whether the line was there before it.
 */
#include "connection/ManualConnect.h"

#include "Context.h"
#include "ErrorNote.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "connection/AutoConnect.h"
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

bool InternetAutodial(Context& ctx, int* code) {
    ConnectionState& c = ctx.connection;
    c.LastDialWasUp = false;
    // Preset for the two refusals below: a running dial gives DialInProgress, a missing dial-up
    // layer the phonebook code. A real dial overwrites it.
    if (code) *code = c.DialInProgress ? DialUp::DialInProgress : DialUp::CannotFindPhonebookEntry;
    if (!ctx.ports.dialUp || c.DialInProgress) return false;
    // Events can run while the dial waits, so a second request may arrive before it returns; the
    // flag turns that one away.
    c.DialInProgress = true;
    const DialUp::DialResult r = ctx.ports.dialUp->autodial();
    c.DialInProgress = false;
    // An earlier line counts only together with success, so a failed dial always leaves false.
    c.LastDialWasUp = r.code == 0 && r.wasUp;
    if (code) *code = r.code;
    return r.code == 0;
}

void PlayConnectMacro(Context& ctx) {
    MainWindowPort* w = ctx.ports.mainWindow;
    // A window that was already hidden stays so, since showNormal would bring it up.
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

namespace {

// Why a dial failed, for its log line and the status line's tooltip: the machine's own reason
// when it has no dial-up to offer, else the dial's.
QString dialFailure(Context& ctx, int code) {
    if (!ctx.ports.dialUp) return QStringLiteral("Dial-up Not Available");
    // The machine's own reason outranks the code: without usable dial-up, the code explains
    // little.
    const QString why = ctx.ports.dialUp->unavailableReason();
    if (!why.isEmpty()) return QStringLiteral("Dial-up Not Available: ") + why;
    if (code == DialUp::DialInProgress) return QStringLiteral("Another Dial Is Running");
    // Trailing dots are cut for the log, so "No Answer...." would become "No Answer".
    QString text = AutoConnect::DialErrorReason(code);
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

void MnuSubConnect_Click(Context& ctx) {
    OpLog::Write(ctx, QStringLiteral(" - Manual Dial Initiated"));
    ctx.MsgLab().setText(QStringLiteral("Attempting to Connect...."));
    ctx.pump().pauseMs(1000);
    int code = 0;
    switch (ctx.connection.DialType) {
    case 0:
        Connection::InternetAutodial(ctx, &code);
        break;
    case 1:
        code = RAS::DialConnection(ctx);
        break;
    case 3:
        // Returns without a report, as playing a macro yields no code to judge.
        if (SysHook::LoadMacro(ctx) > 0) Connection::PlayConnectMacro(ctx);
        return;
    default:
        return;
    }
    if (code != 0) {
        ctx.MsgLab().setText(QStringLiteral("Manual Dial Failed to Connect...."));
        General::LogFailure(ctx,
                            QStringLiteral(" - Manual Dial Failed to Connect - ") + dialFailure(ctx, code));
        return;
    }
    ctx.MsgLab().setText(QStringLiteral("Connection Established...."));
    OpLog::Write(ctx, QStringLiteral(" - Connection Established"));
    // "Established" may only mean the machine is on line by other means.
    const QString why = ctx.ports.dialUp ? ctx.ports.dialUp->unavailableReason() : QString();
    if (!why.isEmpty()) OpLog::Write(ctx, QStringLiteral(" - Dial-up Not Available: ") + why);
}

void MnuSubHangup_Click(Context& ctx) {
    ctx.MsgLab().setText(QStringLiteral("Hanging up...."));
    ctx.pump().pauseMs(1000);
    // HangupAll returns how many connections went down, and only after its pause, so this text
    // appears some seconds later.
    if (RAS::HangupAll(ctx) == 0) ctx.MsgLab().setText(QStringLiteral("No Connection to Hang Up...."));
}
