/*
 * Walks the item list and takes items still flagged for auto-dial through two steps, chosen by the
 * remaining seconds R, the connect lead C and the hang-up delay H: a dial step once R is within C,
 * and a warning countdown once R is within C + 15. Dialling can wait and the list can change
 * meanwhile, so the item is looked up again by number before R goes into HangupSecs. The shared
 * AutoDialBusy keeps a second pass out while a dial runs, and the saved AutoDial flag, cleared
 * first, keeps an item from being dialled twice.
 */
#include "bidding/DialPass.h"

#include "Context.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "connection/AutoConnect.h"
#include "connection/ManualConnect.h"
#include "connection/SysHook.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/BrowserPort.h"
#include "platform/StatusLine.h"

#include <algorithm>

namespace {

// Holds a long sum at the 16-bit limit instead of letting it wrap negative: 40000 seconds become
// 32767.
qint16 clampSecs(qint64 v) {
    return qint16(std::clamp<qint64>(v, -32768, 32767));
}

// Remaining seconds of the item after a wait; 0 when it is gone.
qint64 remainAfterWait(Context& ctx, const QString& num, int& i) {
    // Overwrites the caller's loop index, since the item may have moved in the list during the
    // wait. Items count from 1, so 0 is free to mean gone.
    i = FindItemIndex(ctx, num);
    if (i == 0) return 0;
    Get_Remaining_Secs(ctx, i);
    return ctx.items.RemainSecs;
}

void clearFlag(Context& ctx, int i) {
    ctx.items.AucItems[i].AutoDial = 0;
    Save_Auction_Items(ctx, false);
}

} // namespace

bool DialPass(Context& ctx) {
    ConnectionState& c = ctx.connection;
    ItemsState& items = ctx.items;
    if (c.AutoDialBusy) return false;
    const int count = items.ItemCount;
    const qint64 C = AutoConnect::connectSeconds(ctx);
    const qint64 H = AutoConnect::hangupSeconds(ctx);
    for (int i = 1; i <= count; ++i) {
        // The count was taken before any wait, and the list may have become shorter since.
        if (i > items.ItemCount) break;
        if (items.AucItems[i].AutoDial != 1) continue;
        const QString num = items.AucItems[i].ItemNum;
        Get_Remaining_Secs(ctx, i);
        qint64 R = items.RemainSecs;

        // Dial step.
        if (R > 0 && R <= C) {
            // The flag is still set at this point, so a later tick tries this item again.
            if (c.HangingUp) return true;
            if (c.DialConnected) {
                clearFlag(ctx, i);
                // A later item never moves the hang-up before an earlier item's bid.
                c.HangupSecs = clampSecs(std::max<qint64>(c.HangupSecs, R + H));
                return true;
            }
            switch (c.DialType) {
            case 0: {
                c.AutoDialBusy = true;
                // Cleared before the call that can wait; a failed dial is therefore not repeated
                // for this item.
                clearFlag(ctx, i);
                OpLog::Write(ctx, QStringLiteral(" - Auto Dial Initiated"));
                const bool ok = Connection::InternetAutodial(ctx);
                R = remainAfterWait(ctx, num, i);
                if (ok) {
                    ctx.MsgLab().setText(QStringLiteral("Connection Established...."));
                    c.DialConnected = true;
                    // For an item that went during the wait R is 0, which puts the hang-up H
                    // seconds from now.
                    c.HangupSecs = clampSecs(R + H);
                    c.AutoHangupOwned = !c.LastDialWasUp;
                    AutoConnect::startHangupTimer(ctx);
                    OpLog::Write(ctx, QStringLiteral(" - Connection Established"));
                } else {
                    ctx.MsgLab().setText(QStringLiteral("Auto Dial Failed to Connect...."));
                    c.DialConnected = false;
                    OpLog::Write(ctx, QStringLiteral(" - Auto Dial Failed to Connect"));
                }
                c.AutoDialBusy = false;
                // Going on with index 0 would start the loop again at item 1.
                if (i == 0) return true;
                break;
            }
            case 1:
                // This type is only started here. The busy flag stays set when the pass returns,
                // and later passes leave at the top for as long as it is.
                c.AutoDialBusy = true;
                clearFlag(ctx, i);
                c.DialItem = qint16(i);
                c.DialItemNum = num;
                c.DialState = 1;
                c.DialCancel = false;
                OpLog::Write(ctx, QStringLiteral(" - Auto Dial Initiated"));
                AutoConnect::startSyncAutoDial(ctx);
                break;
            case 2: {
                clearFlag(ctx, i);
                OpLog::Write(ctx, QStringLiteral(" - Unsupported Cable/DSL Logon...."));
                const QString home =
                    ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Options::Section),
                                QLatin1String(Catalogue::Options::HomePage),
                                SettingDefault(Catalogue::Options::HomePageDefault));
                if (ctx.ports.browser) ctx.browser().open(home, BrowserPort::Offline::Unchanged);
                c.DialConnected = true;
                R = remainAfterWait(ctx, num, i);
                c.HangupSecs = clampSecs(R + H);
                // A permanent line is never taken down.
                c.AutoHangupOwned = false;
                AutoConnect::startHangupTimer(ctx);
                if (i == 0) return true;
                break;
            }
            case 3: {
                c.AutoDialBusy = true;
                clearFlag(ctx, i);
                OpLog::Write(ctx, QStringLiteral(" - Macro Dial Initiated"));
                OpLog::WriteDetail(ctx, QStringLiteral("User ") + items.AucItems[i].BidUser);
                OpLog::WriteDetail(ctx, QStringLiteral("Item #") + num);
                // Without a macro the busy flag must be released before leaving, or no later pass
                // would get beyond its first test.
                if (SysHook::LoadMacro(ctx) == 0) {
                    c.AutoDialBusy = false;
                    return true;
                }
                Connection::PlayConnectMacro(ctx);
                R = remainAfterWait(ctx, num, i);
                c.HangupSecs = clampSecs(R + H);
                c.AutoHangupOwned = true;
                AutoConnect::startHangupTimer(ctx);
                c.AutoDialBusy = false;
                if (i == 0) return true;
                break;
            }
            default:
                break;
            }
        }

        // Countdown step.
        if (R > 0 && R <= C + 15) {
            // With C at 120, an item with 130 seconds left shows 10. At 119 the value is -1 and no
            // warning is shown, as the connect moment has passed.
            c.DialCancel = false;
            c.DialItem = qint16(i);
            c.DialItemNum = num;
            // Several ticks can fall in one second; the text is set again only when the number
            // changes.
            if (c.DialCountdown == R - C) continue;
            c.DialCountdown = clampSecs(R - C);
            if (c.DialCountdown < 0) continue;
            if (!c.DialWarnSounded) {
                if (ReadOptionFlag(ctx, QLatin1String(Catalogue::Options::Sound),
                                   Catalogue::Options::SoundDefault))
                    SoundEffects(ctx, QStringLiteral("General"), 2);
                c.DialWarnSounded = true;
            }
            ctx.MsgLab().setText(QStringLiteral("Warning! Auto Dial will occur in ") +
                                 QString::number(c.DialCountdown) + QStringLiteral(" Seconds!"));
        }
    }
    return false;
}
