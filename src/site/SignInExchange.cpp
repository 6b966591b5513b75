#include "site/SignInExchange.h"

#include "Context.h"
#include "site/FormEncoding.h"
#include "site/StoredPasswords.h"

#include <sodium.h>

#include <optional>

namespace {

const QString kProgram = QStringLiteral("/aw-cgi/eBayISAPI.dll");

// Overwrites a secret this code holds alone; a shared copy is not ours to touch.
void wipe(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

namespace SignInExchange {

QList<Field> welcomeFields() {
    return {{QStringLiteral("MfcISAPICommand"), QStringLiteral("SignInWelcome")},
            {QStringLiteral("siteid"), QStringLiteral("0")},
            {QStringLiteral("co_partnerId"), QStringLiteral("2")},
            {QStringLiteral("UsingSSL"), QStringLiteral("0")},
            {QStringLiteral("ru"), QString()},
            {QStringLiteral("pp"), QString()},
            {QStringLiteral("pa1"), QString()},
            {QStringLiteral("pa2"), QString()},
            {QStringLiteral("pa3"), QString()},
            {QStringLiteral("i1"), QStringLiteral("-1")},
            {QStringLiteral("pageType"), QStringLiteral("-1")}};
}

QString formBody(const QList<Field>& fields, const QString& user, const QString& password) {
    const QString userId = General::URLEncode(user);
    QString pass = General::URLEncode(password);
    const QLatin1String userKey("&userid="), passKey("&pass=");
    qsizetype size = userKey.size() + userId.size() + passKey.size() + pass.size();
    for (const Field& f : fields)
        size += f.name.size() + f.value.size() + 2;
    // One buffer, sized once, so that no copy of the password is left behind by a regrowth.
    QString body;
    body.reserve(size);
    for (const Field& f : fields) {
        if (!body.isEmpty()) body += QLatin1Char('&');
        body += f.name;
        body += QLatin1Char('=');
        body += f.value;
    }
    body += userKey;
    body += userId;
    body += passKey;
    body += pass;
    wipe(pass);
    return body;
}

qsizetype welcomeAt(const QString& reply) {
    return reply.indexOf(QLatin1String("Welcome to eBay"), 0, Qt::CaseInsensitive);
}

Reading read(const QString& reply, int status, bool accepted) {
    // No page, or a server error, may pass; any other page is the site saying no.
    if (reply.isEmpty() || status >= 500 || status == 408 || status == 429) return Reading::NoPage;
    return accepted && status < 400 ? Reading::Welcomed : Reading::Refused;
}

Result run(Context& ctx, const Request& request) {
    Result result;
    // One sign-in at a time on the page channel, and none while another exchange holds it.
    PageChannel::SignInScope scope(ctx);
    if (!scope.active()) {
        result.failure = QStringLiteral("The Page Channel Is Busy");
        return result;
    }
    if (request.started) request.started();
    PageChannel::Lease busy(ctx);
    const QString& user = request.user;

    // Never an empty password in place of one that cannot be read: nothing is sent then.
    std::optional<QString> pass = General::ReadUserPass(ctx, user);
    if (!pass) {
        // Told already, as the password was read.
        SiteSession::recordRefusal(ctx, user, QStringLiteral("Password Not Read"), false);
        result.outcome = SiteSession::Outcome::Refused;
        result.failure = QStringLiteral("Password Not Read");
        return result;
    }
    result.passwordRead = true;

    const auto fetch = [&](PageRequest r, int& status) {
        return PageChannel::fetch(ctx, r.asUser(user).limitedTo(SiteSession::kSignInExchangeLimitMs), status);
    };
    const Send send = [&](PageRequest r) {
        int status = 0;
        return fetch(std::move(r), status);
    };
    // A step of the sign-in itself: why it brought no page is kept.
    const auto step = [&](PageRequest r) {
        PageChannel::Fetched fetched =
            PageChannel::fetchPage(ctx, r.asUser(user).limitedTo(SiteSession::kSignInExchangeLimitMs));
        result.status = fetched.status;
        result.failure = std::move(fetched.failure);
        return std::move(fetched.page);
    };
    const QString page = step(PageRequest(SiteHosts::url(ctx, request.host, request.firstGet)));
    Reading reading = Reading::NoPage;
    if (!request.firstPageNeeded || (!page.isEmpty() && result.status < 400)) {
        QString body = formBody(request.fields, user, *pass);
        wipe(*pass);
        // The channel sends its own encoded copy: ours goes once the request is handed over.
        result.reply = step(PageRequest(SiteHosts::url(ctx, request.host, kProgram), body));
        wipe(body);
        result.formSent = true;
        const bool accepted = !result.reply.isEmpty() && result.status < 400 && request.accepted &&
                              request.accepted(result.reply);
        reading = read(result.reply, result.status, accepted);
    } else {
        wipe(*pass);
    }

    switch (reading) {
    case Reading::Welcomed:
        result.failure.clear();
        SiteSession::recordWelcome(ctx, user);
        result.outcome = SiteSession::Outcome::Welcomed;
        if (request.then) request.then(send);
        break;
    case Reading::NoPage:
        if (request.failed) request.failed();
        SiteSession::recordNoPage(ctx, user);
        result.outcome = SiteSession::Outcome::NoPage;
        break;
    case Reading::Refused:
        if (request.failed) request.failed();
        result.failure = SiteSession::refusalReason(result.reply);
        SiteSession::recordRefusal(ctx, user, result.failure);
        result.outcome = SiteSession::Outcome::Refused;
        break;
    }
    return result;
}

} // namespace SignInExchange
