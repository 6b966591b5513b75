#pragma once

#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

#include <QList>
#include <QString>
#include <functional>

struct Context;

// The one site sign-in exchange: the sign-in page, the sign-in form with the user's ID and stored
// password, and the one reading of the form's reply for the user's session record. The bid,
// mature-items and feedback sign-ins each give their own page, form and texts.
namespace SignInExchange {

// A form field as it is sent: its name and its value, already form-encoded.
struct Field {
    QString name;
    QString value;
};

// The fields the bid and feedback sign-ins send before the user's ID and password.
QList<Field> welcomeFields();

// The fields joined as "name=value" with "&", then "&userid=" and "&pass=" with the ID and the
// password form-encoded.
QString formBody(const QList<Field>& fields, const QString& user, const QString& password);

// The site's welcome text in a reply (case ignored): -1 when absent.
qsizetype welcomeAt(const QString& reply);

// What the form's reply says of the user's session. NoPage: nothing came, an empty reply, a
// server error, 408 or 429. Welcomed: a reply below 400 the caller took for the site's yes.
// Refused: any other page.
enum class Reading { Welcomed, Refused, NoPage };
Reading read(const QString& reply, int status, bool accepted);

// Sends a further request of the sign-in in its user's session and gives back its reply.
using Send = std::function<QString(PageRequest)>;

struct Request {
    QString user;
    SiteHost host = SiteHost::SignIn;
    // The sign-in page's path and query.
    QString firstGet;
    // Without the sign-in page no form is sent; else its reply is not read.
    bool firstPageNeeded = true;
    QList<Field> fields;
    // Whether a reply to the form is the site's yes; asked only of a page below 400.
    std::function<bool(const QString& reply)> accepted;
    // Once the guard is taken, before anything is sent: the caller's opening lines.
    std::function<void()> started;
    // When the site did not welcome the user, before the session is told.
    std::function<void()> failed;
    // After a welcome, still under the guard: the caller's further exchanges.
    std::function<void(const Send& send)> then;
};

struct Result {
    // Busy: the guard refused and nothing was sent or said. Refused also when no password
    // could be read (passwordRead false, nothing sent).
    SiteSession::Outcome outcome = SiteSession::Outcome::Busy;
    bool passwordRead = false;
    bool formSent = false;
    // The form's reply and its HTTP status (0: none).
    QString reply;
    int status = 0;
    // Why the site did not welcome the user, in words for the log: the channel taken, the
    // password not read, the connection's error or the HTTP status of the last request sent, or
    // the site's refusal. Empty after a welcome.
    QString failure;
};

// Runs the sign-in under the sign-in guard and a page-channel lease, and records its outcome
// for the user (SiteSession): the same records, and so the same pauses, for every sign-in.
Result run(Context& ctx, const Request& request);

} // namespace SignInExchange
