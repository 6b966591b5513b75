#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// Where each site user's session stands. Every user has a cookie store of their own (in the
// network session), so one user's sign-in never changes another's; this is what the program
// knows of those sessions.
struct UserSession {
    // Monotonic ms of the last sign-in the site welcomed; -1: none since the store was emptied.
    qint64 WelcomedTick = -1;
    // A reply made for the user was the site's sign-in page after that welcome.
    bool SignedOut = false;
    // Monotonic ms of the last refused sign-in; -1: none since the last welcome.
    qint64 RefusedTick = -1;
    // The one more try allowed before a due bid was made since that refusal.
    bool LastTryUsed = false;
    // Monotonic ms of the last sign-in that brought no page; -1: none since.
    qint64 NoPageTick = -1;
};

struct SiteSessions {
    static QString key(const QString& user) { return user.toLower(); }
    // By key(user ID).
    QHash<QString, UserSession> Users;
    // A site sign-in runs on the page channel (one at a time). Held only by SignInScope.
    bool SignInRunning = false;
};
