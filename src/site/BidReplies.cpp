#include "site/BidReplies.h"

#include "platform/HtmlText.h"
#include "platform/IgnoringCase.h"
#include "platform/NetworkExchange.h"
#include "site/AdultLogin.h"
#include "site/SiteSession.h"

#include <QLatin1String>
#include <algorithm>

namespace {

bool holdsAny(const QString& text, std::initializer_list<QLatin1String> markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](QLatin1String m) { return IgnoringCase::contains(text, m); });
}

// The sentence of a refusal page that begins with marker, up to its line's end; empty when the
// page has none.
QString refusalSentence(const QString& text, QLatin1String marker) {
    const qsizetype at = IgnoringCase::indexOf(text, marker);
    if (at < 0) return {};
    qsizetype end = text.indexOf(QLatin1Char('\r'), at);
    if (end < 0) end = text.indexOf(QLatin1Char('\n'), at);
    constexpr qsizetype kLongest = 200;
    qsizetype length = std::min(end < 0 ? text.size() - at : end - at, kLongest);
    // Never half of a surrogate pair at the cut.
    if (length == kLongest && text.at(at + length - 1).isHighSurrogate()) --length;
    return text.mid(at, length).simplified();
}

// The first of the sentences the site refuses a bid with, in the page's text; empty when none.
QString refusalOf(const QString& reply) {
    const QString text = HtmlText::bodyText(reply);
    for (const QLatin1String marker :
         {QLatin1String("Your bid could not be processed"), QLatin1String("Bidding has ended"),
          QLatin1String("Your bid must be at least")})
        if (QString sentence = refusalSentence(text, marker); !sentence.isEmpty()) return sentence;
    return {};
}

} // namespace

namespace BidReplies {

bool passingFailure(int code) {
    switch (code) {
    case InetError::Timeout:
    case InetError::Internal:
    case InetError::NameNotResolved:
    case InetError::OperationCancelled:
    case InetError::CannotConnect:
    case InetError::ConnectionAborted:
    case InetError::ConnectionReset:
    case 408:
    case 429:
        return true;
    default:
        return code >= 500 && code <= 599;
    }
}

bool neverReachedTheSite(int code) {
    return code == InetError::NameNotResolved || code == InetError::CannotConnect;
}

bool confirmed(const QString& reply) {
    return holdsAny(
        reply, {QLatin1String("Bid Confirmation"), QLatin1String("You are the current high bidder"),
                QLatin1String("You have been outbid"), QLatin1String("You are among the winning bidders")});
}

Review readReview(const QString& reply) {
    if (reply.isEmpty()) return Review::Empty;
    if (ChkAdultLoginTitle(reply)) return Review::MaturePage;
    if (SiteSession::isSignInPage(reply)) return Review::SignInPage;
    return refusalOf(reply).isEmpty() ? Review::Unreadable : Review::Refused;
}

PostReply readPost(const QString& reply) {
    if (reply.trimmed().isEmpty()) return {Post::Refused, QStringLiteral("Empty Reply")};
    // A placed bid is never posted again, whatever else its page carries (a sign-in form).
    if (confirmed(reply)) return {};
    if (SiteSession::isSignInPage(reply)) return {Post::SignInPage, QStringLiteral("Sign In Page")};
    if (ChkAdultLoginTitle(reply)) return {Post::Refused, QStringLiteral("Adult Login Page")};
    if (QString sentence = refusalOf(reply); !sentence.isEmpty()) return {Post::Refused, sentence};
    return {};
}

} // namespace BidReplies
