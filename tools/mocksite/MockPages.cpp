/*
 * Turns the state of the mock auction site into the HTML text of its pages. The functions change
 * nothing: the model comes in by const reference and the current time as an argument, so the
 * caller decides which moment a page shows. Small helpers build hidden fields, table rows and the
 * outer frame; each page function puts a body together from them and hands it to the frame last.
 * The forms tie the pages into a path: the item page's form asks for the review page, whose form
 * posts the bid, and the sign-in and age pages carry their fields on in the same way.
 */
#include "MockPages.h"

#include "Money.h"
#include "PacificTime.h"
#include "SiteText.h"

#include <cmath>

using SiteText::html;

namespace {
// Title and body go in as they stand, so callers prepare them with html() where needed. Both are
// filled in by one arg() call, which scans the template once: a "%1" inside a title is left alone.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<html><head><title>%1</title></head>\r\n<body>\r\n%2</body></html>\r\n")
        .arg(title, body);
}

// Only the value goes through html(); the name is inserted raw and is meant to be a fixed word.
QString hidden(const QString& name, const QString& value) {
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\r\n").arg(name, html(value));
}

// Neither cell is escaped, because some callers pass markup as the value, such as a price with a
// line break in it.
QString row(const QString& label, const QString& value) {
    return QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\r\n").arg(label, value);
}

// Shows the two largest units that matter and drops the rest: 93,784,000 ms gives "1 days 2
// hours", 7,384,000 ms "2 hours 3 mins", 184,000 ms "3 mins 4 secs". A remainder under a second
// still counts as running and reads "0 mins 0 secs".
QString timeLeft(qint64 ms) {
    if (ms <= 0) return QStringLiteral("Auction has ended.");
    qint64 s = ms / 1000;
    // All three come from the full number of seconds, so they must be taken before s is cut down
    // to its last minute.
    const qint64 d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60;
    s %= 60;
    if (d > 0) return QStringLiteral("%1 days %2 hours").arg(d).arg(h);
    if (h > 0) return QStringLiteral("%1 hours %2 mins").arg(h).arg(m);
    return QStringLiteral("%1 mins %2 secs").arg(m).arg(s);
}

// The ampersand is already written as an entity, since the result goes straight into an href
// attribute.
QString viewLink(const QString& item) {
    return QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&amp;item=") + item;
}
} // namespace

// The parts are joined without escaping; the pages here pass the result through html().
QString MockPages::amount(const MockAuction& a, qint64 cents) {
    return a.currency + QLatin1Char(' ') + a.currencySign + Money::format(cents);
}

// One standing and one ended flag serve the whole page, so the price label, the bidder row and the
// form agree with each other. The viewer matters only on a private auction.
QString MockPages::itemPage(const MockModel& model, const MockAuction& a, qint64 nowUtcMs,
                            const QString& viewer) {
    const MockStanding s = model.standing(a);
    const bool ended = model.isEnded(a, nowUtcMs);
    const QString stamp = PacificTime::endStamp(a.endUtcMs);

    // The order of the tests counts: a fixed price wins over everything, and an auction that ended
    // without bids still says "Starting bid:".
    QString priceLabel;
    if (a.buyItNow)
        priceLabel = QStringLiteral("Price:");
    else if (s.bidCount == 0)
        priceLabel = QStringLiteral("Starting bid:");
    else
        priceLabel = ended ? QStringLiteral("Winning bid:") : QStringLiteral("Current bid:");
    QString price = html(amount(a, s.priceCents));
    // A rate of 0 means none was set, and the line is left out.
    if (a.isForeign() && a.usdPerUnit > 0) {
        // Rounded to the nearest cent: 1,001 cents at a rate of 0.65 is 650.65 and becomes 651.
        const auto usd = qint64(std::llround(double(s.priceCents) * a.usdPerUnit));
        price += QStringLiteral("<br>Approximately US $") + Money::format(usd);
    }

    // This is markup for the second cell of a row. On fixed-price and Dutch listings it closes
    // that cell and opens a third, so the count stands alone: "3", then "Purchases".
    QString history;
    if (a.buyItNow)
        history = QStringLiteral("%1</td><td>Purchases").arg(s.bidCount);
    else if (a.isDutch())
        history = QStringLiteral("%1</td><td><a href=\"/aw-cgi/eBayISAPI.dll?ViewBids&amp;item=%2\">"
                                 "Winning bidders list</a>")
                      .arg(s.bidCount)
                      .arg(a.item);
    else
        history = QStringLiteral("%1 %2").arg(s.bidCount).arg(s.bidCount == 1 ? "bid" : "bids");

    QString rows = row(priceLabel, price);
    // A fixed-price listing shows the units still left; the others show the quantity offered,
    // whatever the bids.
    rows += row(QStringLiteral("Quantity:"), QString::number(a.buyItNow ? s.available : a.quantity));
    rows += row(QStringLiteral("Time left:"), timeLeft(a.endUtcMs - nowUtcMs));
    rows += row(QStringLiteral("Ends"), stamp);
    rows += row(QStringLiteral("History:"), history);
    // With no single leader the row is missing altogether, rather than shown empty.
    if (!s.highBidder.isEmpty()) {
        // Private auctions show the bidder's ID only to that bidder.
        const bool hidden = a.privateBidders && viewer.compare(s.highBidder, Qt::CaseInsensitive) != 0;
        const QString who = hidden ? QStringLiteral("User ID kept private") : s.highBidder;
        // The score stays hidden even from the leader himself: signed in as "ann", the high bidder
        // "Ann" reads "Ann (private)".
        const QString score =
            a.privateBidders ? QStringLiteral("private") : QString::number(model.feedbackScore(s.highBidder));
        rows += row(ended ? QStringLiteral("Winning bidder:") : QStringLiteral("High bidder:"),
                    QStringLiteral("%1 (%2)").arg(html(who), score));
    }
    rows += row(QStringLiteral("Location:"), html(a.location));

    QString body = QStringLiteral("<h2>%1</h2>\r\n<p>Item #%2</p>\r\n<table>\r\n%3</table>\r\n")
                       .arg(html(a.title), a.item, rows);
    // The seller's score is shown on private auctions too; only the bidder's side is hidden.
    body += QStringLiteral("<table>\r\n<tr><td>Seller information</td></tr>\r\n<tr><td>%1 (%2)</td></tr>\r\n"
                           "</table>\r\n")
                .arg(html(a.seller))
                .arg(model.feedbackScore(a.seller));
    // An auction holds no separate description, so its title stands in for one.
    body += QStringLiteral("<table><tr><td><b>Description</b></td></tr></table>\r\n<p>%1</p>\r\n")
                .arg(html(a.title));
    // After the end there is neither a form nor a minimum to read from the page.
    if (!ended) {
        // Sent with GET, the MakeBid command leads to the review page; only the POST from that
        // page places a bid. A single item carries its quantity as a hidden 1.
        body += QStringLiteral("<form method=\"get\" action=\"/ws/eBayISAPI.dll\">\r\n") +
                hidden(QStringLiteral("MfcISAPICommand"), QStringLiteral("MakeBid")) +
                hidden(QStringLiteral("item"), a.item) +
                (a.quantity > 1 ? QString() : hidden(QStringLiteral("quant"), QStringLiteral("1"))) +
                QStringLiteral("<table>\r\n<tr><td><b>Your maximum bid:</b></td>"
                               "<td><input type=\"text\" name=\"maxbid\" size=\"10\"></td></tr>\r\n"
                               "<tr><td>(Enter %1 or more)</td></tr>\r\n")
                    .arg(html(amount(a, s.minimumCents)));
        // The visible counterpart of the hidden quantity above: the two tests exclude each other,
        // so the form sends "quant" once.
        if (a.quantity > 1)
            body += QStringLiteral(
                "<tr><td>Quantity <input type=\"text\" name=\"quant\" value=\"1\"></td></tr>\r\n");
        body += QStringLiteral("</table>\r\n<input type=\"submit\" value=\"Review bid\">\r\n</form>\r\n");
    }
    return page(QStringLiteral("eBay item %1 (Ends %2) - %3").arg(a.item, stamp, html(a.title)), body);
}

QString MockPages::invalidItemPage(const QString& item) {
    return page(QStringLiteral("eBay - Invalid Item"),
                QStringLiteral("<h2>Invalid Item</h2>\r\n<p>The item you requested (%1) is invalid, still "
                               "pending or no longer in our database.</p>\r\n")
                    .arg(html(item)));
}

// The link's pageType comes back as a hidden field of the sign-in form, and that value makes the
// sign-in answer with the age confirmation instead of the welcome page.
QString MockPages::adultLoginPage() {
    return page(
        QStringLiteral("Adult Login"),
        QStringLiteral("<h2>Mature Audiences</h2>\r\n<p>This item is listed in a category for adults "
                       "only. Sign in and confirm your age to view it.</p>\r\n"
                       "<p><a href=\"/aw-cgi/eBayISAPI.dll?SignIn&amp;pageType=94\">Sign in</a></p>\r\n"));
}

// Used both to ask for a sign-in and to refuse one; only a refusal has a message. ru and pageType
// travel through the form unchanged, except that an empty pageType is sent as "-1".
QString MockPages::signInPage(const QString& ru, const QString& pageType, const QString& message) {
    QString body = QStringLiteral("<h2>Sign In</h2>\r\n");
    // The reason of a refusal stands in the page's error element.
    if (!message.isEmpty()) body += QStringLiteral("<p class=\"error\"><b>%1</b></p>\r\n").arg(html(message));
    body += QStringLiteral("<form method=\"post\" action=\"/aw-cgi/eBayISAPI.dll\">\r\n") +
            hidden(QStringLiteral("MfcISAPICommand"), QStringLiteral("SignInWelcome")) +
            hidden(QStringLiteral("siteid"), QStringLiteral("0")) +
            hidden(QStringLiteral("co_partnerId"), QStringLiteral("2")) +
            hidden(QStringLiteral("UsingSSL"), QStringLiteral("0")) + hidden(QStringLiteral("ru"), ru) +
            hidden(QStringLiteral("pageType"), pageType.isEmpty() ? QStringLiteral("-1") : pageType) +
            QStringLiteral("<p>User ID <input type=\"text\" name=\"userid\"></p>\r\n"
                           "<p>Password <input type=\"password\" name=\"pass\"></p>\r\n"
                           "<input type=\"submit\" value=\"Sign In\">\r\n</form>\r\n");
    return page(QStringLiteral("eBay Sign In"), body);
}

QString MockPages::welcomePage(const QString& userId) {
    return page(QStringLiteral("eBay Sign In"),
                QStringLiteral("<h2>Welcome to eBay, %1!</h2>\r\n<p>You are now signed in.</p>\r\n")
                    .arg(html(userId)));
}

// The one-word field "password" carries the issued key, not the user's password; the confirmation
// handler checks it under that name.
QString MockPages::matureConfirmPage(const QString& userId, const QString& key) {
    // The key sits in the form right after the user's ID: ID, "password", "value", "=".
    return page(QStringLiteral("Mature Audiences"),
                QStringLiteral("<h2>Mature Audiences</h2>\r\n<form method=\"post\" "
                               "action=\"/aw-cgi/eBayISAPI.dll\">\r\n") +
                    hidden(QStringLiteral("MfcISAPICommand"), QStringLiteral("AdultLogin")) +
                    hidden(QStringLiteral("userid"), userId) + hidden(QStringLiteral("password"), key) +
                    QStringLiteral("<p>I confirm that I am at least 18 years old.</p>\r\n"
                                   "<input type=\"submit\" value=\"I Agree\">\r\n</form>\r\n"));
}

// The page alone opens nothing: the cookie that its reply carries does.
QString MockPages::matureVerifiedPage() {
    return page(QStringLiteral("Mature Audiences"),
                QStringLiteral("<h2>Thank you</h2>\r\n<p>Your information has been verified. You may now "
                               "view items in the Mature Audiences category.</p>\r\n"));
}

QString MockPages::matureRefusedPage() {
    return page(QStringLiteral("Mature Audiences"),
                QStringLiteral("<h2>Sorry</h2>\r\n<p>The information you entered could not be "
                               "confirmed.</p>\r\n"));
}

// The rows are gathered first, because their number decides between the table and the "no items"
// sentence.
QString MockPages::listingsPage(const MockModel& model, const QString& seller, qint64 nowUtcMs, int rows) {
    QString list;
    int n = 0;
    for (const MockAuction& a : model.auctions()) {
        // n counts listed auctions, not visited ones, so other sellers' and ended auctions do not
        // use up the limit. A limit of 0 or less lists nothing.
        if (n >= rows || a.seller.compare(seller, Qt::CaseInsensitive) != 0 || model.isEnded(a, nowUtcMs))
            continue;
        ++n;
        const QString link = viewLink(a.item);
        // "%1" stands twice in the template and both places get the link, so the number and the
        // title lead to the same page.
        list += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td><a href=\"%1\">%3</a></td>"
                               "<td>%4</td><td>%5</td></tr>\r\n")
                    .arg(link, a.item, html(a.title), html(amount(a, model.standing(a).priceCents)),
                         PacificTime::endStamp(a.endUtcMs));
    }
    QString body = QStringLiteral("<h2>Items for sale by %1</h2>\r\n").arg(html(seller));
    if (n == 0)
        body += QStringLiteral("<p>There are no items for sale by this seller.</p>\r\n");
    else
        body +=
            QStringLiteral("<table>\r\n<tr><td>Item</td><td>Title</td><td>Price</td><td>Ends</td></tr>\r\n") +
            list + QStringLiteral("</table>\r\n<p>%1 items found.</p>\r\n").arg(n);
    return page(QStringLiteral("eBay View Seller's Other Items - %1").arg(html(seller)), body);
}

// The form must hold the complete bid, since the post is judged by its fields: item, amount,
// quantity, user and the key pair issued for this review.
QString MockPages::reviewPage(const MockAuction& a, const QString& userId, qint64 maxBidCents, int quantity,
                              const MockBidKeys& keys) {
    // The hidden fields follow the command at once, so each name has its value right after it.
    const QString form = QStringLiteral("<form method=\"post\" action=\"/ws/eBayISAPI.dll\">\r\n") +
                         hidden(QStringLiteral("MfcISAPICommand"), QStringLiteral("MakeBid")) +
                         hidden(QStringLiteral("item"), a.item) +
                         hidden(QStringLiteral("maxbid"), Money::format(maxBidCents)) +
                         hidden(QStringLiteral("quant"), QString::number(quantity)) +
                         hidden(QStringLiteral("key"), keys.key) + hidden(QStringLiteral("user"), userId) +
                         hidden(QStringLiteral("pass"), keys.pass) +
                         QStringLiteral("<input type=\"submit\" value=\"Place bid\">\r\n</form>\r\n");
    return page(
        QStringLiteral("eBay Review Bid - %1").arg(a.item),
        QStringLiteral("<h2>Review bid</h2>\r\n") + form +
            QStringLiteral("<p>Item #%1 - %2</p>\r\n<p>Bidder %3, maximum bid %4, quantity %5</p>\r\n")
                .arg(a.item, html(a.title), html(userId), html(amount(a, maxBidCents)))
                .arg(quantity));
}

// The caller passes the minimum, because a leader raising his own maximum has a higher one than
// the standing shows.
QString MockPages::bidTooLowPage(const MockAuction& a, qint64 minimumCents) {
    return page(QStringLiteral("eBay Bid Problem"),
                QStringLiteral("<h2>Problem with your bid</h2>\r\n<p>Your bid must be at least %1</p>\r\n"
                               "<p>Item #%2 - %3</p>\r\n")
                    .arg(html(amount(a, minimumCents)), a.item, html(a.title)));
}

// Takes a plain sentence, not markup: it goes through html().
QString MockPages::bidProblemPage(const QString& sentence) {
    return page(QStringLiteral("eBay Bid Problem"),
                QStringLiteral("<h2>Problem with your bid</h2>\r\n<p>%1</p>\r\n").arg(html(sentence)));
}

// The standing is read after the bid went in. An accepted bid can therefore still read "outbid",
// when it met the minimum but stayed below the leader's hidden maximum.
QString MockPages::bidConfirmationPage(const MockModel& model, const MockAuction& a, const QString& userId) {
    const MockStanding s = model.standing(a);
    QString standing;
    if (a.buyItNow)
        standing = QStringLiteral("You have bought this item.");
    else if (a.isDutch())
        standing = s.winners.contains(userId, Qt::CaseInsensitive)
                       ? QStringLiteral("You are among the winning bidders.")
                       : QStringLiteral("You have been outbid by another bidder.");
    else
        standing = s.highBidder.compare(userId, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("You are the current high bidder.")
                       : QStringLiteral("You have been outbid by another bidder.");
    return page(
        QStringLiteral("eBay Bid Confirmation"),
        QStringLiteral("<h2>Bid Confirmation</h2>\r\n<p>Your bid on item #%1 has been received.</p>\r\n"
                       "<p>%2</p>\r\n<p>Current bid: %3</p>\r\n")
            .arg(a.item, standing, html(amount(a, s.priceCents))));
}

// The instant comes from the caller, so the page follows the mock's own clock.
QString MockPages::officialTimePage(qint64 nowUtcMs) {
    return page(QStringLiteral("eBay Official Time"),
                QStringLiteral("<h2>eBay Official Time</h2>\r\n<p>The official eBay time is:</p>\r\n"
                               "<p><b>%1</b></p>\r\n")
                    .arg(PacificTime::officialTime(nowUtcMs)));
}

// Gives only the text; the caller has to set the 404 status.
QString MockPages::notFoundPage() {
    return page(QStringLiteral("Not Found"), QStringLiteral("<h2>Not Found</h2>\r\n"));
}

QString MockPages::busyPage() {
    return page(QStringLiteral("eBay - Please Wait"),
                QStringLiteral("<h2>Please wait</h2>\r\n<p>The system is busy. Please try again in a "
                               "moment.</p>\r\n"));
}
