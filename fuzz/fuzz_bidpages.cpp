// The bid review and bid pages, and the sign-in replies the bid channels meet among them.
#include "FuzzSupport.h"

#include "bidding/BidPage.h"
#include "site/BidReplies.h"
#include "site/SiteReplies.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = Fuzz::text(Fuzz::bytes(data, size));

    const BidReview bidReview = ReadBidReview(page);
    const QString minimum = GetValMinBid(page);
    // A page that states a minimum bid carries no key but a form field's.
    if (!minimum.isEmpty() && !bidReview.BidKey.isEmpty()) {
        BidPageScan scan;
        FUZZ_CHECK(FormFieldValue(page, QStringLiteral("Key"), scan).has_value(),
                   QStringLiteral("a key beside a stated minimum"));
    }
    static const QRegularExpression amount(QStringLiteral("^[0-9,]*\\.[0-9]{2}$"));
    FUZZ_CHECK(minimum.isEmpty() || amount.match(minimum).hasMatch(),
               QStringLiteral("the minimum bid is no amount: ") + minimum);

    // The site's own readers of the same replies.
    const bool signIn = SiteReplies::isSignInPage(page);
    const BidReplies::Review review = BidReplies::readReview(page);
    FUZZ_CHECK(review != BidReplies::Review::SignInPage || signIn,
               QStringLiteral("a review read as the sign-in page"));
    FUZZ_CHECK((review == BidReplies::Review::Empty) == page.isEmpty(),
               QStringLiteral("only no reply is empty"));
    // A stated minimum fails the bid: it is never tried again as a page that said nothing.
    FUZZ_CHECK(minimum.isEmpty() || review != BidReplies::Review::Unreadable,
               QStringLiteral("a page stating a minimum read as unreadable"));

    const BidReplies::PostReply post = BidReplies::readPost(page);
    // A placed bid is never posted again.
    if (BidReplies::confirmed(page))
        FUZZ_CHECK(post.kind == BidReplies::Post::Placed,
                   QStringLiteral("a confirmed bid read as not placed"));
    if (post.kind == BidReplies::Post::SignInPage)
        FUZZ_CHECK(signIn && !BidReplies::confirmed(page),
                   QStringLiteral("a post's reply read as the sign-in page"));
    if (post.kind == BidReplies::Post::Refused)
        FUZZ_CHECK(!post.reason.isEmpty() && post.reason.size() <= 200 &&
                       !post.reason.back().isHighSurrogate(),
                   QStringLiteral("a refusal's reason"));

    const QString reason = SiteReplies::refusalReason(page);
    // One line of at most 200 characters, no blank at either end, no half of a surrogate pair.
    const bool halved = !reason.isEmpty() && reason.back().isHighSurrogate();
    FUZZ_CHECK(!reason.isEmpty() && reason.size() <= 200 && reason == reason.simplified() && !halved,
               QStringLiteral("the refusal's reason as the user is told it: ") + reason);
    return 0;
}
