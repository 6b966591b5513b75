#pragma once

#include "SiteState.h"

#include <QString>
#include <QtGlobal>
#include <optional>

struct Context;

// What is known of each site user's session, and the one sign-in running: the site layer's
// writer of the page channel's session records. Static members only; called as a namespace.
class SiteSession {
public:
    // A welcomed sign-in holds this long, unless a reply since was the sign-in page.
    static constexpr qint64 kGoodForMs = 10 * 60'000;
    // A refused sign-in is not tried again for the user this long...
    static constexpr qint64 kRefusedPauseMs = 60'000;
    // ...except once more this close before the moment of a due bid.
    static constexpr qint64 kLastTryBeforeMomentMs = 10'000;
    // A sign-in that brought no page is tried again after this, or at every tick once a due bid's
    // moment is this close.
    static constexpr qint64 kNoPagePauseMs = 5'000;
    // A sign-in's exchanges end at the transfer time-out of silence, and at this in all.
    static constexpr int kSignInExchangeLimitMs = 60'000;

    // The user's session is good: a sign-in of theirs was welcomed within kGoodForMs and no reply
    // for them has since been the site's sign-in page.
    static bool good(const Context& ctx, const QString& user);

    // The user's sign-in may be tried now: not within the pause after a refusal, except the one more
    // try kLastTryBeforeMomentMs before moment (the program-clock instant of the user's due bid), and
    // not within kNoPagePauseMs after one that brought no page, unless that moment is as close.
    static bool mayTry(const Context& ctx, const QString& user,
                       std::optional<qint64> momentUtc = std::nullopt);

    // What a sign-in ended with. Refused: the site answered with a page that is not its welcome, or
    // no password could be sent. NoPage: no page came (which may pass). Busy: it did not start, as
    // another sign-in runs or the page channel is taken; nothing was sent.
    enum class Outcome { Welcomed, Refused, NoPage, Busy };

    // A sign-in of the user was welcomed: their session is good from now.
    static void recordWelcome(Context& ctx, const QString& user);
    // A sign-in of the user brought no page (no reply, a server error): tried again after a pause.
    static void recordNoPage(Context& ctx, const QString& user);
    // A sign-in of the user was refused (reason: why, as the user is told): their cookies are emptied,
    // no sign-in of theirs is tried during the pause, and (tell) the user is told once, on the status
    // line, in the log and in an error balloon.
    static void recordRefusal(Context& ctx, const QString& user, const QString& reason, bool tell = true);

    // A reply made for the user: the site's sign-in page in it means the session is gone.
    static void noteReply(Context& ctx, const QString& user, const QString& page);

    // Empties the user's cookies and forgets their session (a password stored, a user deleted).
    static void forget(Context& ctx, const QString& user);

    // The site's sign-in page (its form posts "SignInWelcome").
    static bool isSignInPage(const QString& page);
    // Why the site refused: the text of the page's error element, else "Sign In Refused".
    static QString refusalReason(const QString& page);

private:
    static SiteSessions& sessions(Context& ctx);
};
