#include "bidding/DisplayTime.h"
#include "bidding/Scheduler.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "bidding/ClockSync.h"
#include "items/AlarmWord.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/DatePicture.h"
#include "platform/DialUp.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/TimeLocale.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "update/VersionCheck.h"

#include <QCoreApplication>

namespace {

using namespace Catalogue::Options;

QString twoDigits(qint32 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// 1. The first start hands over to the wizard; that tick does nothing else.
bool firstRunHandOff(Context& ctx) {
    MainState& m = ctx.main;
    if (!m.NewInstallPending) return false;
    // The wizard runs a loop of its own: it opens from the event loop once this tick (and any
    // wait below it) has returned, and the ticks until it has closed do nothing else, so the
    // start-up tasks wait for it.
    if (m.NewSetupQueued) return true;
    m.NewSetupQueued = true;
    ctx.pump().whenIdle([&ctx] {
        MainState& s = ctx.main;
        if (ctx.ports.mainWindow) {
            ctx.mainWindow().hide();
            ctx.mainWindow().showNewSetup();
            ctx.mainWindow().showNormal();
        }
        if (s.ShowGettingStarted && ctx.ports.mainWindow) ctx.mainWindow().openGettingStarted();
        s.NewInstallPending = false;
        s.NewSetupQueued = false;
    });
    return true;
}

// 2. Once per run, on the first tick with a connection.
void startupTasks(Context& ctx) {
    MainState& m = ctx.main;
    if (!m.StartupPending) return;
    // Without a dial-up port the machine counts as online.
    if (ctx.ports.dialUp && !ctx.ports.dialUp->isOnline()) return;
    m.StartupPending = false;
    if (ReadOptionFlag(ctx, QString::fromLatin1(ClockSet), ClockSetDefault)) SetSysClock(ctx);
    if (!ReadOptionFlag(ctx, QString::fromLatin1(VerChk), VerChkDefault)) DisplayTime::StartVersionCheck(ctx);
}

// 3. The remaining time of the selected row and of the bid dialog's item, and the clock.
void labels(Context& ctx) {
    const QString prefix = QStringLiteral("Time Remaining: ");
    if (ctx.items.GridIndex.size() > 1) {
        const int index = SelectedItemIndex(ctx);
        if (index > 0) ctx.main.TimeRemainLab.setText(prefix + Get_Remaining_Time(ctx, index));
    }
    if (ctx.bidding.BidFormOpen) {
        const int index = FindItemIndex(ctx, ctx.bidding.BidFormItemNum);
        if (index > 0) ctx.bidding.BidFormTimeRemainLab.setText(prefix + Get_Remaining_Time(ctx, index));
    }
    if (ctx.ports.timeLocale) {
        const QTime now = ctx.timeLocale().toLocal(ctx.clock().nowUtcMs()).time();
        ctx.main.TimeIs.setText(DatePicture::formatTime(now, ctx.items.TimeFormatStr));
    }
}

// 4. The automatic update's countdown; stands still while a bid or a run is on.
void updateCountdown(Context& ctx) {
    MainState& m = ctx.main;
    BiddingState& b = ctx.bidding;
    if (m.UpdateMinutes <= 0 || b.BidPending || ctx.site().Updating() || b.UpdateDue) return;
    if (m.UpdateCountdown <= 0) {
        b.UpdateDue = true;
        return;
    }
    --m.UpdateCountdown;
    m.TimeToUpdateLab.setText(DisplayTime::CountdownText(m.UpdateCountdown, m.ColonBlink));
}

// 5. A copied item number is added (or waits in the box while a bid is pending).
void clipboardAutoAdd(Context& ctx) {
    if (!ctx.main.AutoAddOn || !ctx.ports.clipboard) return;
    Clipboard& clip = ctx.clipboard();
    if (!clip.hasText()) return;
    const QString text = clip.text();
    if (text.size() >= 30) return;
    const QString digits = DisplayTime::FirstDigitRun(text);
    if (digits.size() <= 5) return;
    clip.clear();
    ctx.main.ItemNumBox.setText(digits);
    const bool sound = SoundOn(ctx);
    if (sound) SoundEffects(ctx, QStringLiteral("AddItem"), 1);
    if (!ctx.bidding.BidPending) {
        Scheduler::RequestAdd(ctx, digits);
    } else if (sound) {
        SoundEffects(ctx, QStringLiteral("Alert"), 1);
    }
}

// 6. Text copied while the comment editor is open goes into the comment.
void commentPaste(Context& ctx) {
    if (!ctx.items.CommentOpen || !ctx.ports.clipboard) return;
    Clipboard& clip = ctx.clipboard();
    if (!clip.hasText()) return;
    // Not typed, so not refused: what the list cannot hold is left out, and the log says so.
    QString pasted = clip.text();
    const QString unkept = Cp1252::unkept(pasted);
    if (!unkept.isEmpty()) {
        for (qsizetype i = 0; i < unkept.size(); ++i) {
            const bool pair = unkept[i].isHighSurrogate() && i + 1 < unkept.size();
            pasted.remove(unkept.mid(i, pair ? 2 : 1));
            if (pair) ++i;
        }
        OpLog::Write(ctx, QStringLiteral(" - Characters Not Kept in Comment for Item ") +
                              ctx.items.CommentItemNum);
    }
    ctx.items.CommentTxt->setText(ctx.items.CommentTxt->text() + pasted);
    clip.clear();
}

// The alarms that came due in this pass, in list order: each bit is cleared, then the list is
// saved once, the window brought up once and the grid rebuilt once (for the last item, whose
// row flashes), and the alarm sound played for each.
void fireEndAlarms(Context& ctx, const QVector<int>& due) {
    ItemsState& s = ctx.items;
    for (int i : due) {
        AuctionItem& item = s.AucItems[i];
        // Once per item: the bit goes, and is saved, before anything that can wait.
        const qint64 word = SettingValue::readInteger(item.AlarmValue).value_or(0);
        item.AlarmValue = QString::number(qint16(word) & ~qint16(AlarmWord::EndAlarm));
    }
    Save_Auction_Items(ctx, false);

    if (ctx.ports.mainWindow) {
        MainWindowPort& w = ctx.mainWindow();
        if (!w.isVisible()) {
            w.showNormal();
            ctx.main.ProcessID = QCoreApplication::applicationPid();
            w.activate();
            General::SetOnTop(ctx, ctx.main.MainHwnd, -1);
            General::SetOnTop(ctx, ctx.main.MainHwnd, 0);
        }
        w.movePointerNearTopLeft();
    }
    const int last = due.back();
    SelectItem(ctx, s.AucItems[last].Category, last);
    if (SoundOn(ctx))
        for (qsizetype n = 0; n < due.size(); ++n)
            SoundEffects(ctx, QStringLiteral("ClockAlarm"), 5);
    ctx.bidding.FlashOn = true;
}

// Alarms held until their items ended: said in the log, their bit cleared (the whole word when
// nothing else is left, so the row's alarm mark goes), saved once and the grid rebuilt.
void dropMissedAlarms(Context& ctx, const QVector<int>& missed) {
    ItemsState& s = ctx.items;
    for (int i : missed) {
        AuctionItem& item = s.AucItems[i];
        const qint16 word =
            qint16(SettingValue::readInteger(item.AlarmValue).value_or(0)) & ~qint16(AlarmWord::EndAlarm);
        item.AlarmValue = (word & 0xFF) == 0 ? QString() : QString::number(word);
        OpLog::Write(ctx, QStringLiteral(" - Alarm Not Shown for Item ") + item.ItemNum +
                              QStringLiteral(" - Bids Were Near"));
    }
    Save_Auction_Items(ctx, false);
    Load_ItemGrid(ctx);
}

// The word's flags as General::GetAlarmFlags reads them, with the same decoded fields left
// behind; the word is read again only when the item's word has changed since the last tick.
bool alarmFlags(Context& ctx, int index, const QString& word) {
    BiddingState& b = ctx.bidding;
    std::vector<BiddingState::AlarmDecode>& decodes = b.AlarmDecodes;
    if (decodes.size() <= size_t(index)) decodes.resize(size_t(index) + 1);
    BiddingState::AlarmDecode& d = decodes[size_t(index)];
    if (!d.known || d.word != word) {
        d.flags = General::GetAlarmFlags(ctx, word);
        d.word = word;
        d.known = true;
        d.minutes = b.AlarmMinutes;
        d.bidCount = b.AlertBidCount;
        d.highBid = b.AlertHighBid;
        d.endAlarm = b.EndAlarmOn;
        return d.flags;
    }
    // A word without flags leaves the minutes as they were.
    if (d.flags) b.AlarmMinutes = d.minutes;
    b.AlertBidCount = d.bidCount;
    b.AlertHighBid = d.highBid;
    b.EndAlarmOn = d.endAlarm;
    return d.flags;
}

// 7. End-of-auction alarms, held back while a bid or a download is on. One that comes due
// meanwhile is noted: it fires on the first tick after the hold, or, when its item ended first,
// is reported as not shown.
void endAlarms(Context& ctx) {
    ItemsState& s = ctx.items;
    BiddingState& b = ctx.bidding;
    const bool held = b.BidPending || PageChannel::busy(ctx);
    // Nothing below waits until every due alarm is found and its bit cleared.
    QVector<int> due;
    QVector<int> missed;
    for (int i = 1; i <= s.ItemCount && i < s.AucItems.size(); ++i) {
        const QString& word = s.AucItems[i].AlarmValue;
        if (word.isEmpty()) continue;
        if (!alarmFlags(ctx, i, word) || !b.EndAlarmOn) continue;
        const QString& num = s.AucItems[i].ItemNum;
        Get_Remaining_Secs(ctx, i);
        if (s.RemainSecs <= 0) {
            if (!held && b.HeldAlarms.contains(num)) missed.append(i);
            continue;
        }
        if (qint64(s.RemainSecs) / 60 + 1 > b.AlarmMinutes) continue;
        if (held)
            b.HeldAlarms.insert(num);
        else
            due.append(i);
    }
    if (held) return;
    b.HeldAlarms.clear();
    if (!missed.isEmpty()) dropMissedAlarms(ctx, missed);
    if (!due.isEmpty()) fireEndAlarms(ctx, due);
}

// 8. One toggle a second; twenty in all, ending on the saved colour.
void flashRow(Context& ctx) {
    BiddingState& b = ctx.bidding;
    if (!b.FlashOn) return;
    GridModel& grid = ctx.main.ItemGrid;
    const bool alarmColour = b.FlashPhase == 0;
    b.FlashPhase = alarmColour ? 1 : 0;
    const GridModel::Color colour =
        alarmColour ? GridModel::Color(ctx.settings.OutBidColor) : b.FlashSavedColor;
    grid.setRow(b.FlashRow);
    for (int c = 1; c <= 5; ++c) {
        grid.setCol(c);
        grid.setCellBackColor(colour);
    }
    grid.setCol(0);
    ++b.FlashCount;
    if (!alarmColour && b.FlashCount >= 20) b.FlashOn = false;
    grid.refresh();
}

} // namespace

void DisplayTime_Timer(Context& ctx) {
    if (firstRunHandOff(ctx)) return;
    startupTasks(ctx);
    labels(ctx);
    updateCountdown(ctx);
    clipboardAutoAdd(ctx);
    commentPaste(ctx);
    endAlarms(ctx);
    flashRow(ctx);
}

namespace DisplayTime {

void openTimer(Context& ctx) {
    ctx.main.DisplayTime = std::make_unique<PumpTimer>(ctx.pump(), 1000, [&ctx] { DisplayTime_Timer(ctx); });
    // On the program clock's seconds, with the scan tick of that second: the clock label turns
    // with the second, and an idle program wakes once for both.
    ctx.main.DisplayTime->lockToClock(Scheduler::kTickPhaseMs);
    ctx.main.DisplayTime->setEnabled(true);
}

QString CountdownText(qint32 v, bool& ColonBlink) {
    const qint32 h = v / 3600;
    const qint32 m = v / 60 - 60 * h;
    const qint32 s = v - 3600 * h - 60 * m;
    if (h > 0) {
        const QChar joint = ColonBlink ? u' ' : u':';
        ColonBlink = !ColonBlink;
        return twoDigits(h) + joint + twoDigits(m);
    }
    return twoDigits(m) + u':' + twoDigits(s);
}

QString FirstDigitRun(const QString& text) {
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (!digits.isEmpty()) {
            break;
        }
    }
    return digits;
}

void StartVersionCheck(Context& ctx) {
    const QString server = SiteHosts::address(ctx, SiteHost::UpdateServer);
    if (server.isEmpty() || !ctx.ports.network) return;
    MainState& m = ctx.main;
    if (!m.VersionRead) {
        m.VersionRead = std::make_unique<TransferChannel>(ctx.network());
        QObject::connect(m.VersionRead.get(), &TransferChannel::stateChanged, m.VersionRead.get(),
                         [&ctx](int state) {
                             TransferChannel& ch = *ctx.main.VersionRead;
                             // A failed read, or an error page, leaves the last version read.
                             if (state == TransferChannel::StateResponseCompleted && ch.httpStatus() >= 200 &&
                                 ch.httpStatus() < 300)
                                 ctx.main.NewVersion = ch.replyText();
                             ApplyVersionAnswer(ctx);
                         });
    }
    if (m.VersionRead->stillExecuting()) return;
    m.VersionRead->get(server + QStringLiteral("/Updates/") + kProgramTitle + QStringLiteral("/VerNum.dat"));
}

void ApplyVersionAnswer(Context& ctx) {
    const QString published = ctx.main.NewVersion;
    if (published.isEmpty() || published.size() > 10) return;
    WriteSetting(ctx, kAppName, Section, VerChk, SettingValue::flagWord(true));
    if (!Update::IsNewer(published, kProgramVersion)) return;

    // The answer may come inside a wait: the question is asked once that wait has returned.
    ctx.pump().whenIdle([&ctx] {
        Dialogs::Message alert;
        alert.title = QStringLiteral("Version Alert");
        alert.text = QStringLiteral("VERSION ALERT! A NEWER VERSION OF THIS PROGRAM IS AVAILABLE!\r\n\r\n"
                                    "DO YOU WISH TO UPDATE NOW?");
        alert.buttons = Dialogs::Buttons::YesNo;
        alert.icon = Dialogs::Icon::Warning;
        alert.defaultButton = Dialogs::Answer::Yes;
        alert.systemModal = true;
        if (ctx.dialogs().message(alert) == Dialogs::Answer::Yes) {
            Update::MnuTitleUpdateFile_Click(ctx);
            return;
        }
        Dialogs::Message note;
        note.title = kProgramTitle;
        note.text =
            QStringLiteral("YOU HAVE CHOSEN NOT TO UPDATE AT THIS TIME. PLEASE NOTE THAT THIS ALERT WILL "
                           "NOT BE SHOWN AGAIN!");
        note.icon = Dialogs::Icon::Warning;
        note.systemModal = true;
        ctx.dialogs().message(note);
    });
}

} // namespace DisplayTime
