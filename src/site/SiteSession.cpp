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
    return user.toLower();
}

const UserSession* find(const Context& ctx, const QString& user) {
    const auto it = ctx.items.Sessions.Users.constFind(key(user));
    return it == ctx.items.Sessions.Users.cend() ? nullptr : &*it;
}

} // namespace

namespace SiteSession {

bool good(const Context& ctx, const QString& user) {
    const UserSession* s = find(ctx, user);
    if (!s || s->WelcomedTick < 0 || s->SignedOut) return false;
    return ctx.clock().monotonicMs() - s->WelcomedTick <= kGoodForMs;
}

bool pageChannelFree(const Context& ctx) {
    return PageChannel::idle(ctx);
}

bool mayTry(const Context& ctx, const QString& user, std::optional<qint64> momentUtc) {
    const UserSession* s = find(ctx, user);
    if (!s) return true;
    const qint64 now = ctx.clock().monotonicMs();
    const bool momentNear = momentUtc && *momentUtc - ctx.clock().nowUtcMs() <= kLastTryBeforeMomentMs;
    if (s->RefusedTick >= 0 && now - s->RefusedTick < kRefusedPauseMs) return momentNear && !s->LastTryUsed;
    return s->NoPageTick < 0 || now - s->NoPageTick >= kNoPagePauseMs || momentNear;
}

SignInScope::SignInScope(Context& ctx) : ctx_(ctx) {
    if (PageChannel::taken(ctx_)) return;
    ctx_.items.Sessions.SignInRunning = true;
    active_ = true;
}

SignInScope::~SignInScope() {
    if (active_) ctx_.items.Sessions.SignInRunning = false;
}

void recordWelcome(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    UserSession& s = ctx.items.Sessions.Users[key(user)];
    s.WelcomedTick = ctx.clock().monotonicMs();
    s.SignedOut = false;
    s.RefusedTick = -1;
    s.LastTryUsed = false;
    s.NoPageTick = -1;
}

void recordNoPage(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    ctx.items.Sessions.Users[key(user)].NoPageTick = ctx.clock().monotonicMs();
}

void recordRefusal(Context& ctx, const QString& user, const QString& reason, bool tell) {
    if (key(user).isEmpty()) return;
    UserSession& s = ctx.items.Sessions.Users[key(user)];
    const qint64 now = ctx.clock().monotonicMs();
    // A try inside the pause was the one more try before a due bid.
    s.LastTryUsed = s.RefusedTick >= 0 && now - s.RefusedTick < kRefusedPauseMs;
    s.RefusedTick = now;
    s.WelcomedTick = -1;
    s.SignedOut = false;
    if (ctx.ports.network) ctx.network().clearCookies(user);
    if (!tell) return;
    const QString title = QStringLiteral("eBay Sign In Failed for User \"") + user + QLatin1Char('"');
    const QString line = title + QStringLiteral(" - ") + reason;
    ctx.MsgLab().setText(line);
    OpLog::Write(ctx, QStringLiteral(" - ") + line);
    General::ModifyTrayIcon(ctx, reason, title, 3, 16);
}

void noteReply(Context& ctx, const QString& user, const QString& page) {
    // Only a session still thought good can go: most replies need no look at their text.
    const auto it = ctx.items.Sessions.Users.find(key(user));
    if (it == ctx.items.Sessions.Users.end() || it->WelcomedTick < 0 || it->SignedOut) return;
    if (isSignInPage(page)) it->SignedOut = true;
}

void forget(Context& ctx, const QString& user) {
    if (key(user).isEmpty()) return;
    ctx.items.Sessions.Users.remove(key(user));
    if (ctx.ports.network) ctx.network().clearCookies(user);
}

bool isSignInPage(const QString& page) {
    return SiteReplies::isSignInPage(page);
}

QString refusalReason(const QString& page) {
    return SiteReplies::refusalReason(page);
}

} // namespace SiteSession
