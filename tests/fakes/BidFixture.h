#pragma once

// The bid engine on the fake clock, its channels talking to the local site, whose clock is the
// same fake clock.

#include "Context.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "Money.h"
#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "bidding/BidChannels.h"
#include "bidding/FinalResult.h"
#include "bidding/Scheduler.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"
#include "site/SignIn.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

struct BidFixture : LocalSite {
    // The short transfer time-out ends a stalled exchange quickly; a test whose site sends large
    // pages gives a longer one, as a slow (sanitized, loaded) machine may pause that long mid-page.
    explicit BidFixture(bool timers = true, int transferTimeoutMs = 400, int exchangeLimitMs = 3000)
        : LocalSite(Setup{.time = Time::Fake,
                          .transferTimeoutMs = transferTimeoutMs,
                          .exchangeLimitMs = exchangeLimitMs}) {
        // Fake time stands still while the page or a bid channel is still busy with its exchange,
        // but for a reply the site trickles on that kind of channel: the time runs on while it
        // comes. A sign-in's exchanges always stand still.
        clock.onTheWire = [this] {
            const site::PageChannel& page = ctx().site();
            if (page.ITCUpdate() && page.ITCUpdate()->stillExecuting() &&
                (page.Sessions().SignInRunning || !tricklingFor({MockPage::ViewItem, MockPage::Listings})))
                return true;
            for (int k = 1; k <= 4; ++k)
                if (auto* ch = BidChannels::channel(ctx(), k); ch && ch->stillExecuting())
                    return !tricklingFor({MockPage::BidReview, MockPage::BidPost});
            return false;
        };
        QDir(t.programDir()).mkpath(QStringLiteral("Saved Items"));
        BidChannels::connectHandlers(ctx());
        if (timers) Scheduler::openTimers(ctx());
        site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
        site.addUser(QStringLiteral("rival"), QStringLiteral("secret"));

        // The program's own sign-ins run against the site with the users' stored passwords.
        for (const QString& user : {QStringLiteral("bidder"), QStringLiteral("rival")})
            General::StoreUserPass(ctx(), user, QStringLiteral("secret"));
        // The sign-in's first step, before any request is sent.
        QObject::connect(&t.status, &StatusLine::changed, [this](const QString& text) {
            if (onSignIn && text == QLatin1String("eBay Sign In Initiated....")) onSignIn();
        });
    }
    ~BidFixture() {
        for (int k = 1; k <= 4; ++k)
            if (auto* ch = BidChannels::channel(ctx(), k)) ch->cancel();
        PageChannel::cancel(ctx());
        site.stop();
    }

    AuctionItem& item(int i) { return t.ctx.items.AucItems[i]; }
    // The site trickles a reply to a request of one of the pages.
    bool tricklingFor(std::initializer_list<MockPage> pages) const {
        for (MockPage p : pages)
            if (site.trickling(p) > 0) return true;
        return false;
    }
    // The user's site session made good before the scheduler needs it.
    bool signIn(const QString& user = QStringLiteral("bidder")) { return General::BidSignIn(ctx(), user); }
    // Every request the site logged that ran in a session other than its own user's: reviews and
    // posts are the item's bid user's, sign-ins their userid's; other pages the current user's or
    // nobody's.
    QStringList requestsInWrongSessions() const {
        QStringList wrong;
        for (const MockRequest& r : site.requestLog()) {
            // A sign-in's own pages name no user: its form post does.
            if (r.sessionUser.isEmpty() || r.page == MockPage::SignInPage || r.page == MockPage::MatureShow ||
                r.page == MockPage::SignInWelcomePage)
                continue;
            QString owner;
            if (r.page == MockPage::BidReview || r.page == MockPage::BidPost) {
                const QString num = r.value(QStringLiteral("item")).trimmed();
                for (int i = 1; i <= t.ctx.items.ItemCount; ++i)
                    if (t.ctx.items.AucItems[i].ItemNum == num) owner = t.ctx.items.AucItems[i].BidUser;
            } else if (r.page == MockPage::SignInPost || r.page == MockPage::MatureConfirm) {
                owner = r.value(QStringLiteral("userid"));
            } else {
                owner = t.ctx.settings.CurrentUser;
            }
            if (r.sessionUser.compare(owner, Qt::CaseInsensitive) != 0)
                wrong << MockSite::pageName(r.page) + QLatin1Char(' ') + r.value(QStringLiteral("item")) +
                             QStringLiteral(" as ") + r.sessionUser + QStringLiteral(" for ") + owner;
        }
        return wrong;
    }
    qint64 now() const { return clock.nowUtcMs(); }

    // An auction ending endInSecs from now, tracked and armed for "bidder".
    int addArmed(const QString& num, qint64 endInSecs, qint32 lead,
                 const QString& maxBid = QStringLiteral("25.00"),
                 const QString& category = QStringLiteral("Cat A"), qint16 intelli = 0) {
        MockAuction a;
        a.item = num;
        a.title = QStringLiteral("Item ") + num;
        a.seller = QStringLiteral("seller");
        a.endUtcMs = now() + endInSecs * 1000;
        site.addAuction(a);
        AuctionItem it;
        it.ItemNum = num;
        it.Title = a.title;
        it.EndTime = General::FormatItemEndTime(ctx(), a.endUtcMs);
        it.Category = category;
        it.MaxBid = maxBid;
        it.Qty = QStringLiteral("1");
        it.BidUser = QStringLiteral("bidder");
        it.BidLead = lead;
        it.IntelliBid = intelli;
        it.ChangeFlags = QStringLiteral("0");
        t.ctx.items.AucItems.append(it);
        t.ctx.items.ItemCount = static_cast<qint16>(t.ctx.items.AucItems.size() - 1);
        return t.ctx.items.ItemCount;
    }

    // An auction on the site, typed into the item box for "bidder" to add.
    void offerForAdd(const QString& num) {
        MockAuction a;
        a.item = num;
        a.title = QStringLiteral("Item ") + num;
        a.seller = QStringLiteral("seller");
        a.endUtcMs = now() + 3600 * 1000;
        site.addAuction(a);
        t.ctx.settings.CurrentUser = QStringLiteral("bidder");
        t.ctx.main.ItemNumBox.setText(num);
    }

    // Runs the pump on the fake clock until the condition holds or limitMs of fake time passed.
    bool runUntil(const std::function<bool()>& cond, qint64 limitMs) { return pump.waitUntil(cond, limitMs); }
    void run(qint64 ms) { pump.pauseMs(ms); }

    QStringList logLines() const {
        QFile f(OpLog::FilePath(t.ctx));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    int logCount(const QString& text) const {
        int n = 0;
        for (const QString& l : logLines())
            if (l.contains(text)) ++n;
        return n;
    }

    // The bid sign-ins' form posts the site received; the mature-items sign-in posts its form
    // with page type 94.
    QList<MockRequest> signInPosts(bool mature) const {
        QList<MockRequest> posts;
        for (const MockRequest& r : site.requests(MockPage::SignInPost))
            if ((r.value(QStringLiteral("pageType")) == QLatin1String("94")) == mature) posts.append(r);
        return posts;
    }
    int signIns() const { return int(signInPosts(false).size()); }
    int adultSignIns() const { return int(signInPosts(true).size()); }
    // The user the last bid sign-in was for.
    QString signedInUser() const {
        const QList<MockRequest> posts = signInPosts(false);
        return posts.isEmpty() ? QString() : posts.last().value(QStringLiteral("userid"));
    }

    // Runs as each bid sign-in starts, in its wait.
    std::function<void()> onSignIn;
};
