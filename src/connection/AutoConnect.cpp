/*
 * Drives dialling and automatic hang-up from two one-second timers that share ctx.connection.
 * SyncAutoDial_Timer goes by DialState: 1 begins a run and dials, 2 dials again, and any other
 * value counts RedialCountdown down and then moves on to 2. A successful dial sets HangupSecs and
 * starts HangupTimer, whose ticks end in the hang-up; a failed one starts a new countdown or ends
 * the run. openTimers() has to come first, since the start functions do nothing without a timer.
 */
#include "connection/AutoConnect.h"

#include "Context.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "connection/RAS.h"
#include "items/RemainingTime.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"

#include <algorithm>

namespace {

// Items count from 1, so 0 can mean "not found". The scan is bounded by both ItemCount and the
// container's size, in case the two differ.
int findItem(const Context& ctx, const QString& itemNum) {
    if (itemNum.isEmpty()) return 0;
    for (int i = 1; i <= ctx.items.ItemCount && i < ctx.items.AucItems.size(); ++i)
        if (ctx.items.AucItems[i].ItemNum == itemNum) return i;
    return 0;
}

QString dialingText(const Context& ctx) {
    const ConnectionState& c = ctx.connection;
    const QString conName =
        ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::DUN::Section),
                    QLatin1String(Catalogue::DUN::ConName), SettingDefault(Catalogue::DUN::ConNameDefault));
    // With 5 attempts allowed and 3 left, this gives 5 - 3 + 1 = 3. DialAttemptsLeft must
    // therefore be filled before the text is made.
    const int attempt = AutoConnect::maxDialAttempts(ctx) - c.DialAttemptsLeft + 1;
    return QStringLiteral("Dialing ") + conName + QStringLiteral(" - Attempt #") + QLatin1Char(' ') +
           QString::number(attempt);
}

// HangupSecs for the dial item: its remaining seconds plus HangupMinutes, or HangupMinutes from
// now when the item is gone.
qint32 hangupFromItem(Context& ctx, const QString& itemNum) {
    const int i = findItem(ctx, itemNum);
    qint64 remain = 0;
    if (i > 0) {
        // The result comes back through the shared RemainSecs, which is read straight after the
        // call.
        Get_Remaining_Secs(ctx, i);
        remain = ctx.items.RemainSecs;
    }
    // HangupSecs is a qint16, so the sum is held to that range: 40000 seconds left plus 300 gives
    // 32767 instead of wrapping to a negative number.
    return qint32(std::clamp<qint64>(remain + AutoConnect::hangupSeconds(ctx), -32768, 32767));
}

} // namespace

namespace AutoConnect {

int maxDialAttempts(const Context& ctx) {
    return std::clamp<int>(ctx.connection.MaxDialAttempts, 1, 99);
}
int retryDialSeconds(const Context& ctx) {
    return std::clamp<int>(ctx.connection.RetryDialSeconds, 1, 99);
}
// The setting is in minutes and the result in seconds: a stored 0 is raised to 5 minutes and gives
// 300, and the most is 3600.
int connectSeconds(const Context& ctx) {
    return std::clamp<int>(ctx.connection.ConnectMinutes, 5, 60) * 60;
}
int hangupSeconds(const Context& ctx) {
    return std::clamp<int>(ctx.connection.HangupMinutes, 1, 60) * 60;
}

// The callbacks hold ctx by reference, and the timers belong to ctx.connection, so the context
// must stay in place while they exist.
void openTimers(Context& ctx) {
    ConnectionState& c = ctx.connection;
    c.SyncAutoDial = std::make_unique<PumpTimer>(ctx.pump(), 1000, [&ctx] { SyncAutoDial_Timer(ctx); });
    c.HangupTimer = std::make_unique<PumpTimer>(ctx.pump(), 1000, [&ctx] { HangupTimer_Timer(ctx); });
}

void startSyncAutoDial(Context& ctx) {
    if (ctx.connection.SyncAutoDial) ctx.connection.SyncAutoDial->setEnabled(true);
}
void startHangupTimer(Context& ctx) {
    if (ctx.connection.HangupTimer) ctx.connection.HangupTimer->setEnabled(true);
}
bool hangupTimerRunning(const Context& ctx) {
    return ctx.connection.HangupTimer && ctx.connection.HangupTimer->isEnabled();
}

// Cancelling a dial is only a request, which SyncAutoDial_Timer carries out at its next tick; the
// hang-up countdown is stopped here at once.
void EscapePressed(Context& ctx) {
    ConnectionState& c = ctx.connection;
    if (c.AutoDialBusy) c.DialCancel = true;
    if (hangupTimerRunning(ctx)) {
        c.HangupTimer->setEnabled(false);
        ctx.MsgLab().setText(QStringLiteral("Auto Disconnect Cancelled!"));
    }
}

QString DialErrorReason(int code) {
    switch (code) {
    case 621:
        return QStringLiteral("Phone Book Error....");
    case 623:
        return QStringLiteral("Connection Setup Error....");
    case 645:
        return QStringLiteral("User Name/Password Failed Authentication....");
    case 676:
        return QStringLiteral("Line is Busy....");
    case 678:
        return QStringLiteral("No Answer....");
    case 679:
        return QStringLiteral("No Carrier....");
    case 680:
        return QStringLiteral("No Dial Tone....");
    default:
        return QStringLiteral("Unknown Error.... - ") + QString::number(code);
    }
}

// The codes listed are the ones worth another try. Everything else ends the run, including a 668
// that comes back a second time.
bool IsFinalDialCode(int code) {
    switch (code) {
    case 621:
    case 676:
    case 678:
    case 679:
    case 680:
        return false;
    default:
        return true;
    }
}

} // namespace AutoConnect

void SyncAutoDial_Timer(Context& ctx) {
    ConnectionState& c = ctx.connection;
    // 1. The user's cancel.
    if (c.DialCancel) {
        // The request is tested before anything else, so a cancel made during the redial wait
        // takes effect without another dial.
        if (c.SyncAutoDial) c.SyncAutoDial->setEnabled(false);
        OpLog::Write(ctx, QStringLiteral(" - Auto Dial Cancelled By User !"));
        ctx.MsgLab().setText(QStringLiteral("Auto Dial Cancelled !"));
        RAS::HangupAll(ctx);
        c.DialConnected = false;
        c.AutoDialBusy = false;
        c.DialCancel = false;
        return;
    }
    // 2. Never inside itself: the paths that go on start it again.
    if (c.SyncAutoDial) c.SyncAutoDial->setEnabled(false);

    // 3.
    if (c.DialState == 1) {
        c.RedialCountdown = 0;
        c.DialAttemptsLeft = qint16(AutoConnect::maxDialAttempts(ctx));
        // With the state back at 0, a failed dial leads into the countdown on later ticks instead
        // of starting a new run.
        c.DialState = 0;
        const QString text = dialingText(ctx);
        ctx.MsgLab().setText(text);
        OpLog::Write(ctx, QStringLiteral(" - ") + text);
        const int i = findItem(ctx, c.DialItemNum);
        if (i > 0) {
            OpLog::WriteDetail(ctx, QStringLiteral("User ") + ctx.items.AucItems[i].BidUser);
            OpLog::WriteDetail(ctx, QStringLiteral("Item #") + ctx.items.AucItems[i].ItemNum);
        }
        c.DialWarnSounded = false;
    } else if (c.DialState == 2) {
        c.RedialCountdown = 0;
        c.DialState = 0;
    } else {
        // With a wait of 5, five ticks show 4, 3, 2, 1 and 0; the fifth also replaces the text
        // with the next attempt and sets state 2, and the sixth tick dials.
        if (c.RedialCountdown != 0) {
            --c.RedialCountdown;
            ctx.MsgLab().setText(QStringLiteral("Redialing in ") + QString::number(c.RedialCountdown) +
                                 QStringLiteral(" seconds...."));
        }
        if (c.RedialCountdown < 1) {
            const QString text = dialingText(ctx);
            OpLog::Write(ctx, QStringLiteral(" - ") + text);
            ctx.MsgLab().setText(text);
            c.DialState = 2;
        }
        AutoConnect::startSyncAutoDial(ctx);
        return;
    }

    // 4. Dial; a dropped line is dialled once more.
    c.DialConnected = false;
    int code = RAS::DialConnection(ctx);
    if (code == 668) {
        // The second dial after a drop is part of the same attempt: DialAttemptsLeft goes down
        // once for both.
        ctx.pump().pauseMs(2000);
        code = RAS::DialConnection(ctx);
    }

    // 5.
    if (code == 0) {
        c.HangupSecs = qint16(hangupFromItem(ctx, c.DialItemNum));
        // A line that was up before this dial is not ours to drop, and HangupTimer_Timer hangs up
        // only when this flag is set.
        c.AutoHangupOwned = !c.LastDialWasUp;
        AutoConnect::startHangupTimer(ctx);
        ctx.MsgLab().setText(QStringLiteral("Connection Established...."));
        c.DialConnected = true;
        OpLog::Write(ctx, QStringLiteral(" - Connection Established...."));
        c.AutoDialBusy = false;
        return;
    }

    // 6.
    const QString reason = AutoConnect::DialErrorReason(code);
    ctx.MsgLab().setText(QStringLiteral("Disconnecting.... ") + reason);
    OpLog::Write(ctx, QStringLiteral(" - Disconnecting....  ") + reason);
    RAS::HangupAll(ctx);
    // Counted after the failure, so a run allowed one attempt reaches 0 here and ends without a
    // redial.
    --c.DialAttemptsLeft;

    // 7.
    if (c.DialAttemptsLeft <= 0 || AutoConnect::IsFinalDialCode(code)) {
        ctx.MsgLab().setText(QStringLiteral("Failed to Connect....  Quiting...."));
        OpLog::Write(ctx, QStringLiteral(" - Failed to Connect....  Quiting...."));
        c.AutoDialBusy = false;
        return;
    }
    c.RedialCountdown = qint16(AutoConnect::retryDialSeconds(ctx));
    AutoConnect::startSyncAutoDial(ctx);
}

// Each tick takes one second off. Starting from 300, the warning first shows at 15 left, after 285
// ticks, and the hang-up comes at 0. A start of 0 or less hangs up on the first tick.
void HangupTimer_Timer(Context& ctx) {
    ConnectionState& c = ctx.connection;
    --c.HangupSecs;
    // Only a line the automatic connect brought up goes down: never a permanent line, never one
    // that was up before; nothing is announced for a line that is kept.
    if (c.HangupSecs <= 15 && c.AutoHangupOwned)
        ctx.MsgLab().setText(QStringLiteral("Warning! Auto Disconnect in ") + QString::number(c.HangupSecs) +
                             QStringLiteral(" Seconds!"));
    if (c.HangupSecs > 0) return;
    // HangingUp is set for the whole hang-up, and the timer is stopped first so that no further
    // tick comes in meanwhile.
    c.HangingUp = true;
    if (c.HangupTimer) c.HangupTimer->setEnabled(false);
    if (c.AutoHangupOwned) {
        const int down = RAS::HangupAll(ctx, [&ctx] {
            ctx.MsgLab().setText(QStringLiteral("Disconnecting!"));
            OpLog::Write(ctx, QStringLiteral(" - Auto Disconnected"));
        });
        // The line went down some other way meanwhile: the warning no longer holds.
        if (down == 0) ctx.MsgLab().setText(QString());
    }
    // Ownership ends whether or not a line was dropped, so the next countdown depends on its own
    // dial.
    c.AutoHangupOwned = false;
    c.HangingUp = false;
    c.DialConnected = false;
}
