#include "site/AdultLogin.h"

#include "Context.h"
#include "site/PageChannel.h"

AdultOutcome AdultSignIn(Context& ctx, const QString& UserID) {
    // The sign-in guard would refuse it and report a failure that is only the channel's own.
    if (PageChannel::taken(ctx)) return AdultOutcome::Busy;
    return AdultSignInAnswered(ctx, UserID) ? AdultOutcome::Passed : AdultOutcome::Failed;
}
