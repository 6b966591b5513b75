#include "site/SignIn.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/StatusLine.h"
#include "site/SignInExchange.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

namespace {

const QString kSignInInitiated = QStringLiteral("eBay Sign In Initiated");
const QString kSignInFailed = QStringLiteral("eBay Sign In Failed");

void signInFailed(Context& ctx) {
    OpLog::Write(ctx, QStringLiteral(" - ") + kSignInFailed);
    ctx.MsgLab().setText(kSignInFailed + QStringLiteral("...."));
}

} // namespace

namespace General {

bool BidSignIn(Context& ctx, const QString& UserID) {
    return BidSignInOutcome(ctx, UserID) == SignInOutcome::Welcomed;
}

SignInOutcome BidSignInOutcome(Context& ctx, const QString& UserID) {
    SignInExchange::Request r;
    r.user = UserID;
    r.host = SiteHost::SignIn;
    r.firstGet = QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn");
    r.fields = SignInExchange::welcomeFields();
    r.started = [&ctx] {
        OpLog::Write(ctx, QStringLiteral(" - ") + kSignInInitiated);
        ctx.MsgLab().setText(kSignInInitiated + QStringLiteral("...."));
    };
    r.accepted = [&ctx](const QString& reply) {
        const qsizetype at = SignInExchange::welcomeAt(reply);
        ctx.items.ScanPos = qint32(at + 1);
        return at >= 0;
    };
    r.failed = [&ctx] { signInFailed(ctx); };
    const SignInExchange::Result result = SignInExchange::run(ctx, r);
    // A password that cannot be read was told as it was read.
    if (result.outcome == SignInOutcome::Refused && !result.passwordRead)
        OpLog::Write(ctx, QStringLiteral(" - ") + kSignInFailed);
    return result.outcome;
}

} // namespace General
