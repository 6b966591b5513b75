#pragma once

#include "site/SiteSession.h"

#include <QString>

struct Context;

namespace General {

// Signs the user in on the sign-in host: a GET of the sign-in page, then the sign-in form, both
// in the user's own site session. True when the site welcomed the user; their later requests then
// carry the session cookie.
bool BidSignIn(Context& ctx, const QString& UserID);

using SignInOutcome = SiteSession::Outcome;
// BidSignIn, telling why it failed. Busy, with nothing sent, while another sign-in runs or the
// page channel has an exchange; a password that cannot be read sends nothing and is Refused. The
// outcome is recorded for the user (SiteSession).
SignInOutcome BidSignInOutcome(Context& ctx, const QString& UserID);

} // namespace General
