/*
 * Keeps a record for each site user of how sign-ins ended and when, and tells from it whether the
 * session still holds and whether a sign-in may be tried now. The record functions write the ticks
 * that good and mayTry read, and all of them reach the record through the same key. Ticks come
 * from the monotonic clock, with a negative one meaning "not happened"; only a due bid's moment is
 * in UTC.
 */
#include "site/SiteSession.h"

#include "Context.h"
#include "OperationLog.h"
#include "TrayMessages.h"
#include "platform/Clock.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "site/PageChannel.h"
#include "site/SiteReplies.h"

namespace {

QString key(const QString& user) {
    return SiteSessions::key(user);
}

// The pointer leads into Users itself: use it before an entry is added or removed.
const UserSession* find(const Context& ctx, const QString& user) {
    const auto it = ctx.site().Sessions().Users.constFind(key(user));
    return it == ctx.site().Sessions().Users.cend() ? nullptr : &*it;
}

} // namespace

SiteSessions& SiteSession::sessions(Context& ctx) {
    return ctx.site().Sessions_;
}

bool SiteSession::good(const Context& ctx, const QString& user) {
    const UserSession* s = find(ctx, user);
    if (!s || s->WelcomedTick < 0 || s->SignedOut) return false;
    return ctx.clock().monotonicMs() - s->WelcomedTick <= kGoodForMs;
}

bool SiteSession::mayTry(const Context& ctx, const QString& user, std::optional<qint64> momentUtc) {
    const UserSession* s = find(ctx, user);
    if (!s) return true;
    const qint64 now = ctx.clock().monotonicMs();
    // A bid due in 8 s gives 8000 and is near; a moment already past gives a negative number and
    // is near too.
    const bool momentNear = momentUtc && *momentUtc - ctx.clock().nowUtcMs() <= kLastTryBeforeMomentMs;
    // While the refusal pause runs it decides alone. Refused 20 s ago with a bid due in 8 s, one
    // try is let through; a second refusal then sets LastTryUsed.
    if (s->RefusedTick >= 0 && now - s->RefusedTick < kRefusedPauseMs) return momentNear && !s->LastTryUsed;
    return s->NoPageTick < 0 || now - s->NoPageTick >= kNoPagePauseMs || momentNear;
}

void SiteSession::recordWelcome(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    UserSession& s = sessions(ctx).Users[key(user)];
    s.WelcomedTick = ctx.clock().monotonicMs();
    s.SignedOut = false;
    s.RefusedTick = -1;
    s.LastTryUsed = false;
    s.NoPageTick = -1;
}

void SiteSession::recordNoPage(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    // The other fields stay, so a missing page neither ends a good session nor shortens a
    // refusal's pause.
    sessions(ctx).Users[key(user)].NoPageTick = ctx.clock().monotonicMs();
}

void SiteSession::recordRefusal(Context& ctx, const QString& user, const QString& reason, bool tell) {
    if (key(user).isEmpty()) return;
    UserSession& s = sessions(ctx).Users[key(user)];
    const qint64 now = ctx.clock().monotonicMs();
    // A try inside the pause was the one more try before a due bid.
    s.LastTryUsed = s.RefusedTick >= 0 && now - s.RefusedTick < kRefusedPauseMs;
    // Set after LastTryUsed, which needs the former tick: the other way round the difference would
    // be 0 and the last try would count as used at once.
    s.RefusedTick = now;
    s.WelcomedTick = -1;
    s.SignedOut = false;
    // Done before tell is tested, so a silent refusal empties the cookies too.
    if (ctx.ports.network) ctx.network().clearCookies(user);
    if (!tell) return;
    const QString title = QStringLiteral("eBay Sign In Failed for User \"") + user + QLatin1Char('"');
    const QString line = title + QStringLiteral(" - ") + reason;
    ctx.MsgLab().setText(line);
    OpLog::Write(ctx, QStringLiteral(" - ") + line);
    General::ModifyTrayIcon(ctx, reason, title, 3, 16);
}

void SiteSession::noteReply(Context& ctx, const QString& user, const QString& page) {
    PageChannel::noteReply(ctx, user, page);
}

void SiteSession::forget(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    sessions(ctx).Users.remove(key(user));
    if (ctx.ports.network) ctx.network().clearCookies(user);
}

bool SiteSession::isSignInPage(const QString& page) {
    return SiteReplies::isSignInPage(page);
}

QString SiteSession::refusalReason(const QString& page) {
    return SiteReplies::refusalReason(page);
}
