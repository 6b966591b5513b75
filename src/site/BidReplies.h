#pragma once

#include <QString>

// What the site's replies on the bid channels say: decisions on a reply alone, which change
// nothing. The bid engine acts on them (log, status, the item's state).
namespace BidReplies {

// A failure that may pass: no reply, a time-out, a refused or broken connection, a server error.
// Anything else is the site's or the address's answer, and asking again changes nothing.
bool passingFailure(int code);

// The request surely never reached the site (its host did not resolve, or refused the
// connection): posting again cannot bid twice.
bool neverReachedTheSite(int code);

// The reply confirms a bid the site took: its confirmation heading, or the standing it tells the
// bidder (the high bidder, outbid, among the winners).
bool confirmed(const QString& reply);

// A review reply that holds no bid key and pass value (the bid-page readers look for those
// first): no page at all, the mature-items sign-in page, the site's sign-in page (the session
// went), a page that says why the site refuses the bid (a minimum bid, or a sentence the site
// refuses posts with), or any other page, which tells nothing.
enum class Review { Empty, MaturePage, SignInPage, Refused, Unreadable };
Review readReview(const QString& reply);

// A bid post's reply: a placed bid (a confirmation, or a page nothing marks as a refusal: only the
// final result tells), the site's sign-in page without a confirmation (nothing was placed), or a
// refusal with its reason as the user is told.
enum class Post { Placed, SignInPage, Refused };
struct PostReply {
    Post kind = Post::Placed;
    QString reason; // "Sign In Page" for that page; why the site refused
};
PostReply readPost(const QString& reply);

} // namespace BidReplies
