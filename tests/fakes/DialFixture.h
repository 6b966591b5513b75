/*
 * Ties a test context to the scripted dialer and lets fake time run through its pump. A test adds
 * items and settings, scripts the dial results, calls startDial, then passes time with runUntil or
 * run and checks the statuses, the log and the dialer's calls. The dialer waits on that same pump,
 * so a dial's duration passes in the test's own time.
 */
#pragma once

// The connection subsystem on the fake clock with a scripted dialer: an item list, the
// operation log, the two timers, and the status line's history.

#include "Context.h"
#include "FakeDialUp.h"
#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "connection/AutoConnect.h"
#include "items/RemainingTime.h"

#include <QFile>

struct DialFixture {
    DialFixture() {
        t.ctx.ports.dialUp = &dial;
        OpLog::Open(t.ctx);
        AutoConnect::openTimers(t.ctx);
        QObject::connect(&t.status, &StatusLine::changed, [this](const QString& s) { statuses << s; });
        dun(QStringLiteral("ConName"), QStringLiteral("Mobile"));
    }
    ~DialFixture() { OpLog::Close(t.ctx); }

    Context& ctx() { return t.ctx; }
    ConnectionState& c() { return t.ctx.connection; }
    qint64 now() const { return t.clock.nowUtcMs(); }

    void dun(const QString& key, const QString& value) {
        WriteSetting(t.ctx, QString::fromLatin1(kAppName), QStringLiteral("DUN"), key, value);
    }
    void option(const QString& key, const QString& value) {
        WriteSetting(t.ctx, QString::fromLatin1(kAppName), QStringLiteral("Options"), key, value);
    }

    int addItem(const QString& num, qint64 endInSecs, qint16 autoDial = 0,
                const QString& user = QStringLiteral("bidder")) {
        AuctionItem it;
        it.ItemNum = num;
        it.Title = QStringLiteral("Item ") + num;
        it.EndTime = General::FormatItemEndTime(t.ctx, now() + endInSecs * 1000);
        it.BidUser = user;
        it.AutoDial = autoDial;
        it.ChangeFlags = QStringLiteral("0");
        t.ctx.items.AucItems.append(it);
        // Element 0 is not counted, so items run from 1 to ItemCount: a list that held one element
        // has size 2 after the append, and 1 is returned as the new item's index.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
        return t.ctx.items.ItemCount;
    }

    // What the scheduler does to start a dial-up for the item at index i.
    void startDial(int i) {
        c().AutoDialBusy = true;
        c().DialItem = qint16(i);
        c().DialItemNum = t.ctx.items.AucItems[i].ItemNum;
        c().DialState = 1;
        c().DialCancel = false;
        // The function is handed only the context, so the item and the state have to be in place
        // before the call.
        AutoConnect::startSyncAutoDial(t.ctx);
    }

    bool runUntil(const std::function<bool()>& cond, qint64 limitMs) {
        return t.pump.waitUntil(cond, limitMs);
    }
    void run(qint64 ms) { t.pump.pauseMs(ms); }

    // The log's lines with their date and time taken off.
    QStringList log() const {
        QFile f(OpLog::FilePath(t.ctx));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& l :
             QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // Only the first separator counts, and only in a line that starts with a digit: "12:00
            // - a - b" gives "a - b", while "a - b" stays whole.
            const qsizetype sep = l.indexOf(QLatin1String(" - "));
            const bool dated = sep > 0 && l.at(0).isDigit();
            out << (dated ? l.mid(sep + 3) : l);
        }
        return out;
    }

    // Must stay declared before dial, whose initializer takes a reference to this member's pump.
    TestContext t;
    FakeDialUp dial{t.pump};
    QStringList statuses;
};
