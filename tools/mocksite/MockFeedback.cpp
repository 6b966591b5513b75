/*
 * Keeps the feedback side of the mock site in memory and writes its HTML pages. Transactions wait
 * per user until a post answers them; a post is taken when it carries the pass last issued to that
 * user. Refused posts are recorded as well, marked as not accepted. Profiles are not stored but
 * built from the recorded posts on request, so the post list is the one source for them.
 */
#include "MockFeedback.h"

#include <QCryptographicHash>

namespace {
// Both hashes are keyed through this, so "Ann" and "ANN" share one list and one pass.
QString keyOf(const QString& userId) {
    return userId.toLower();
}
} // namespace

void MockFeedbackBook::addTransaction(const QString& userId, const MockTransaction& t) {
    pending_[keyOf(userId)].append(t);
}

QList<MockTransaction> MockFeedbackBook::pending(const QString& userId) const {
    return pending_.value(keyOf(userId));
}

QString MockFeedbackBook::issuePass(const QString& userId) {
    // The running number makes the seed differ on repeated calls for the same user, so a new page
    // gets a new pass and a post from an earlier page is refused.
    const QByteArray seed = (userId + QLatin1Char('/') + QString::number(++serial_)).toUtf8();
    const QString pass =
        QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(12));
    passes_.insert(keyOf(userId), pass);
    return pass;
}

// The reference returned points into the list of posts, and a later call may move that list's
// elements: copy what must outlast the next post.
const MockFeedbackPost& MockFeedbackBook::takePost(const QString& userId, const SiteText::Fields& fields) {
    MockFeedbackPost post;
    post.user = userId;
    post.fields = fields;
    const QString pass = passes_.value(keyOf(userId));
    // A user who was never given a pass looks up as an empty string. The emptiness test keeps an
    // empty "pass" field from matching that.
    post.accepted =
        !userId.isEmpty() && !pass.isEmpty() && SiteText::field(fields, QStringLiteral("pass")) == pass;
    if (post.accepted) {
        QList<MockTransaction>& list = pending_[keyOf(userId)];
        // The row numbers must run without a gap: the first number that has no "transactid" field
        // ends the scan. Rows left at "none" are passed over and their transactions go on waiting.
        for (int r = 1;; ++r) {
            const QString n = QString::number(r);
            if (!SiteText::hasField(fields, QStringLiteral("transactid") + n)) break;
            const QString which = SiteText::field(fields, QStringLiteral("which") + n);
            if (which.isEmpty() || which == QLatin1String("none")) continue;
            const QString trans = SiteText::field(fields, QStringLiteral("transactid") + n);
            const QString item = SiteText::field(fields, QStringLiteral("i") + n);
            for (qsizetype i = 0; i < list.size(); ++i) {
                // Transaction and item must both match. One row removes one entry and leaves the
                // loop at once, so the index is not used after the removal; a row that matches
                // nothing is not counted.
                if (list[i].transId == trans && list[i].item == item) {
                    list.removeAt(i);
                    ++post.answered;
                    break;
                }
            }
        }
    }
    posts_.append(post);
    return posts_.last();
}

QString MockFeedbackBook::transactionsPage(const QString& userId, const QList<MockTransaction>& list,
                                           const QString& pass) {
    using SiteText::html;
    QString page =
        QStringLiteral("<html><head><title>Leave Feedback</title></head><body>\n"
                       "<h2>Leave feedback for your transactions</h2>\n"
                       "<form method=\"post\" action=\"/aw-cgi/eBayISAPI.dll\">\n"
                       "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"LeaveMultipleFeedback\">\n");
    page += QStringLiteral("<p>Signed in as <b>%1</b></p>\n").arg(html(userId));
    page += QStringLiteral("<input type=\"hidden\" name=\"userid\" value=\"%1\">\n").arg(html(userId));
    page += QStringLiteral("<input type=\"hidden\" name=\"pass\" value=\"%1\">\n").arg(html(pass));
    page += QStringLiteral("<table border=1>\n<tr><th>User</th><th>Item</th><th>Feedback</th></tr>\n");
    for (int n = 0; n < list.size(); ++n) {
        const MockTransaction& t = list[n];
        const QString k = QString::number(n);
        // The many-argument form of arg() fills all places in one pass. Chained calls would take a
        // "%1" inside a user ID or title for a place to fill.
        page += QStringLiteral("<tr><td><input type=\"hidden\" name=\"ouser%1\" value=\"%2\">%2</td>\n")
                    .arg(k, html(t.otherUser));
        page +=
            QStringLiteral(
                "<td><input type=\"hidden\" name=\"i%1\" value=\"%2\">%2<font size=\"2\">%3</font></td>\n")
                .arg(k, html(t.item), html(t.itemName));
        page += QStringLiteral("<td><input type=\"hidden\" name=\"transactid%1\" value=\"%2\">\n")
                    .arg(k, html(t.transId));
        page += QStringLiteral(
                    "<input type=\"hidden\" name=\"confirm%1\" value=\"0\">\n"
                    "<select name=\"which%1\"><option value=\"none\">none</option>"
                    "<option value=\"positive\">positive</option><option value=\"neutral\">neutral</option>"
                    "<option value=\"negative\">negative</option></select>\n"
                    "<input type=\"text\" name=\"comment%1\" size=\"80\" maxlength=\"80\"></td></tr>\n")
                    .arg(k);
    }
    page +=
        QStringLiteral("</table>\n<input type=\"submit\" value=\"Leave Feedback\"></form></body></html>\n");
    return page;
}

QString MockFeedbackBook::postReplyPage(const MockFeedbackPost& post) {
    if (!post.accepted)
        return QStringLiteral("<html><body><h2>Your feedback could not be left.</h2>"
                              "<p>Please sign in and try again.</p></body></html>\n");
    // The number is of transactions dropped, not of rows sent: three rated rows of which two match
    // a waiting transaction report 2.
    return QStringLiteral("<html><body><h2>Thank you!</h2><p>Feedback was left for %1 transactions.</p>"
                          "</body></html>\n")
        .arg(post.answered);
}

QString MockFeedbackBook::profilePage(const QString& userId) const {
    using SiteText::html;
    QString rows;
    int count = 0;
    // Posts are walked from the last to the first, while the rows inside one post keep their own
    // order.
    for (qsizetype p = posts_.size() - 1; p >= 0; --p) {
        const MockFeedbackPost& post = posts_[p];
        if (!post.accepted) continue;
        for (int r = 1;; ++r) {
            const QString n = QString::number(r);
            if (!SiteText::hasField(post.fields, QStringLiteral("ouser") + n)) break;
            const QString which = SiteText::field(post.fields, QStringLiteral("which") + n);
            // One post can rate several people, so rows meant for others are skipped here, as are
            // rows without a rating.
            if (which.isEmpty() || which == QLatin1String("none") ||
                SiteText::field(post.fields, QStringLiteral("ouser") + n)
                        .compare(userId, Qt::CaseInsensitive) != 0)
                continue;
            ++count;
            rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                        .arg(html(which), html(post.user),
                             html(SiteText::field(post.fields, QStringLiteral("comment") + n)));
        }
    }
    return QStringLiteral("<html><head><title>Feedback Profile for %1</title></head><body>\n"
                          "<h2>Feedback Profile for %1</h2>\n<p>Feedback received: %2</p>\n"
                          "<table border=1>\n<tr><th>Rating</th><th>From</th><th>Comment</th></tr>\n%3"
                          "</table></body></html>\n")
        .arg(html(userId), QString::number(count), rows);
}
