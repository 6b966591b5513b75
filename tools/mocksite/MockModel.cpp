/*
 * Holds the mock site's state: auctions with their bids, users, sessions and one-time keys. An
 * auction stores just its bids; price, leader and units left are worked out anew by standing(),
 * which checkBid() and isEnded() build on. Bids enter through placeBid(), either directly or from
 * the schedule when applyDue() is called with the current time. Times are passed in by the caller,
 * so the model reads no clock of its own.
 */
#include "MockModel.h"

#include "Money.h"

#include <QCryptographicHash>
#include <algorithm>
#include <iterator>

namespace {
bool sameUser(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

MockAuction& MockModel::addAuction(const MockAuction& auction) {
    auctions_.push_back(auction);
    return auctions_.back();
}

MockAuction* MockModel::auction(const QString& item) {
    for (MockAuction& a : auctions_)
        if (a.item == item) return &a;
    return nullptr;
}

const MockAuction* MockModel::auction(const QString& item) const {
    // The other overload only searches, so casting const away here changes nothing.
    return const_cast<MockModel*>(this)->auction(item);
}

// A user known under another spelling gets the new password but keeps the ID as first registered,
// which placeBid() shows with the bids.
void MockModel::addUser(const QString& userId, const QString& password) {
    for (auto it = passwords_.begin(); it != passwords_.end(); ++it) {
        if (sameUser(it.key(), userId)) {
            it.value() = password;
            return;
        }
    }
    passwords_.insert(userId, password);
}

bool MockModel::removeUser(const QString& userId) {
    bool found = false;
    for (auto it = passwords_.begin(); it != passwords_.end();) {
        if (sameUser(it.key(), userId)) {
            it = passwords_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    // Sessions are keyed by token with the user as the value, so finding a user's sessions takes a
    // walk through the whole hash.
    for (QHash<QString, QString>* open : {&sessions_, &matureSessions_})
        for (auto it = open->begin(); it != open->end();)
            it = sameUser(it.value(), userId) ? open->erase(it) : std::next(it);
    matureKeys_.remove(userId.toLower());
    return found;
}

bool MockModel::hasUser(const QString& userId) const {
    for (auto it = passwords_.begin(); it != passwords_.end(); ++it)
        if (sameUser(it.key(), userId)) return true;
    return false;
}

bool MockModel::checkPassword(const QString& userId, const QString& password) const {
    for (auto it = passwords_.begin(); it != passwords_.end(); ++it)
        if (sameUser(it.key(), userId)) return it.value() == password;
    return false;
}

int MockModel::feedbackScore(const QString& userId) const {
    const auto it = feedback_.find(userId.toLower());
    if (it != feedback_.end()) return *it;
    // A stable made-up score for bidders nobody set one for.
    int sum = 0;
    // Case is ignored and the result lies between 1 and 400. For "ab": 97, then 97 * 31 + 98 =
    // 3105, modulo 997 is 114, so the score is 115.
    for (QChar c : userId)
        sum = (sum * 31 + c.toLower().unicode()) % 997;
    return 1 + sum % 400;
}

void MockModel::setFeedbackScore(const QString& userId, int score) {
    feedback_.insert(userId.toLower(), score);
}

qint64 MockModel::incrementAt(const MockAuction& a, qint64 priceCents) const {
    return a.incrementCents > 0 ? a.incrementCents : Money::increment(priceCents);
}

MockStanding MockModel::standing(const MockAuction& a) const {
    MockStanding s;
    s.bidCount = int(a.bids.size());
    s.priceCents = a.startCents;
    s.minimumCents = a.startCents;
    if (a.buyItNow) {
        int sold = 0;
        for (const MockBid& b : a.bids)
            sold += b.quantity;
        s.available = std::max(0, a.quantity - sold);
        return s;
    }
    if (a.isDutch()) {
        // Each bidder's latest bid counts; the highest fill the units, all pay the lowest winning bid.
        QList<MockBid> latest;
        // Dropping the bidder's earlier bid before appending leaves one entry per bidder. A later
        // bid counts even when it is lower.
        for (const MockBid& b : a.bids) {
            latest.erase(std::remove_if(latest.begin(), latest.end(),
                                        [&](const MockBid& o) { return sameUser(o.bidder, b.bidder); }),
                         latest.end());
            latest.append(b);
        }
        std::stable_sort(latest.begin(), latest.end(), [](const MockBid& x, const MockBid& y) {
            return x.amountCents != y.amountCents ? x.amountCents > y.amountCents : x.atUtcMs < y.atUtcMs;
        });
        // With 5 units and bids of 3 at 1200, 2 at 1100 and 4 at 1000 cents, the first two take
        // everything: the price is 1100 and the third bidder wins nothing. While units are left
        // over, the price stays at the start price.
        int left = a.quantity;
        qint64 lowest = 0;
        for (const MockBid& b : latest) {
            if (left <= 0) break;
            left -= std::min(left, b.quantity);
            s.winners.append(b.bidder);
            lowest = b.amountCents;
        }
        if (left <= 0) {
            s.priceCents = lowest;
            s.minimumCents = lowest + incrementAt(a, lowest);
        }
        s.available = std::max(0, left);
        return s;
    }
    // Proxy bidding: the leader pays one increment over the runner-up's maximum, at most his own.
    QString leader;
    qint64 leaderMax = 0;
    // With a start of 1000 and an increment of 50 cents: A's 2000 leaves the price at 1000, B's
    // 1500 lifts it to 1550 with A still leading, and C's 2020 takes the lead at 2020, since 2050
    // would pass C's own maximum. On equal maximums the earlier bidder keeps the lead.
    for (const MockBid& b : a.bids) {
        if (leader.isEmpty()) {
            leader = b.bidder;
            leaderMax = b.amountCents;
        } else if (sameUser(b.bidder, leader)) {
            leaderMax = std::max(leaderMax, b.amountCents);
        } else if (b.amountCents > leaderMax) {
            s.priceCents = std::min(b.amountCents, leaderMax + incrementAt(a, leaderMax));
            leader = b.bidder;
            leaderMax = b.amountCents;
        } else {
            s.priceCents = std::min(leaderMax, b.amountCents + incrementAt(a, b.amountCents));
        }
    }
    s.highBidder = leader;
    s.highMaxCents = leaderMax;
    if (!leader.isEmpty()) s.minimumCents = s.priceCents + incrementAt(a, s.priceCents);
    return s;
}

bool MockModel::isEnded(const MockAuction& a, qint64 nowUtcMs) const {
    return nowUtcMs >= a.endUtcMs || (a.buyItNow && standing(a).available <= 0);
}

MockModel::BidResult MockModel::checkBid(const MockAuction& a, const QString& bidder, qint64 amountCents,
                                         int quantity, qint64 atUtcMs) const {
    if (isEnded(a, atUtcMs)) return BidResult::Ended;
    if (sameUser(bidder, a.seller)) return BidResult::OwnItem;
    const MockStanding s = standing(a);
    // A Dutch bid may ask for the full quantity even when all units are taken, because a higher
    // bid pushes others out.
    const int most = a.buyItNow ? s.available : (a.isDutch() ? a.quantity : 1);
    if (quantity < 1 || quantity > most) return BidResult::BadQuantity;
    // The leader bids against his own maximum, not the minimum bid: with a maximum of 2000 at a
    // price of 1550, 2000 is too low and 2001 is accepted, and the price does not move.
    if (!a.isDutch() && !a.buyItNow && !s.highBidder.isEmpty() && sameUser(bidder, s.highBidder))
        return amountCents > s.highMaxCents ? BidResult::Accepted : BidResult::TooLow;
    return amountCents >= s.minimumCents ? BidResult::Accepted : BidResult::TooLow;
}

MockModel::BidResult MockModel::placeBid(const QString& item, const QString& bidder, qint64 amountCents,
                                         int quantity, qint64 atUtcMs) {
    MockAuction* a = auction(item);
    if (!a) return BidResult::UnknownItem;
    const BidResult r = checkBid(*a, bidder, amountCents, quantity, atUtcMs);
    if (r != BidResult::Accepted) return r;
    // The site shows a registered user's ID as it was registered.
    QString shown = bidder;
    for (auto it = passwords_.begin(); it != passwords_.end(); ++it)
        if (sameUser(it.key(), bidder)) shown = it.key();
    // A purchase is stored at the fixed price, whatever higher amount was offered.
    a->bids.append({shown, a->buyItNow ? a->startCents : amountCents, quantity, atUtcMs});
    return r;
}

void MockModel::scheduleBid(const QString& item, const QString& bidder, qint64 amountCents, int quantity,
                            qint64 atUtcMs) {
    pending_.append({item, MockBid{bidder, amountCents, quantity, atUtcMs}});
    // applyDue() takes bids from the front and stops at the first one not yet due, so the list
    // must stay in time order. The stable sort keeps bids of the same moment as they were
    // scheduled.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const auto& x, const auto& y) { return x.second.atUtcMs < y.second.atUtcMs; });
}

int MockModel::applyDue(qint64 nowUtcMs) {
    int accepted = 0;
    while (!pending_.isEmpty() && pending_.front().second.atUtcMs <= nowUtcMs) {
        const auto [item, b] = pending_.takeFirst();
        // The bid is judged at its own time, not at the time of the call, so one due before the
        // end still counts when applied after it. A refused bid is dropped and not tried again.
        if (placeBid(item, b.bidder, b.amountCents, b.quantity, b.atUtcMs) == BidResult::Accepted) ++accepted;
    }
    return accepted;
}

QString MockModel::token(const QString& kind, const QString& a, const QString& b) {
    // The running number keeps seeds apart, so two sessions of one user get different tokens.
    const QByteArray seed =
        (kind + QLatin1Char('|') + a + QLatin1Char('|') + b + QLatin1Char('|') + QString::number(++serial_))
            .toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(16))
        .toUpper();
}

QString MockModel::openSession(const QString& userId) {
    const QString t = token(QStringLiteral("session"), userId);
    sessions_.insert(t, userId);
    return t;
}

QString MockModel::sessionUser(const QString& token) const {
    return sessions_.value(token);
}

QString MockModel::openMatureSession(const QString& userId) {
    const QString t = token(QStringLiteral("mature"), userId);
    matureSessions_.insert(t, userId);
    return t;
}

bool MockModel::matureSessionValid(const QString& token) const {
    return matureSessions_.contains(token);
}

QString MockModel::issueMatureKey(const QString& userId) {
    const QString k = token(QStringLiteral("maturekey"), userId);
    matureKeys_.insert(userId.toLower(), k);
    return k;
}

bool MockModel::checkMatureKey(const QString& userId, const QString& key) const {
    const auto it = matureKeys_.find(userId.toLower());
    return it != matureKeys_.end() && !key.isEmpty() && *it == key;
}

MockBidKeys MockModel::issueBidKeys(const QString& item, const QString& userId) {
    MockBidKeys k{token(QStringLiteral("key"), item, userId), token(QStringLiteral("pass"), item, userId)};
    // One pair per item and user: issuing again replaces the earlier pair. The line break keeps
    // the item and the user ID apart in the key.
    bidKeys_.insert(item + QLatin1Char('\n') + userId.toLower(), k);
    return k;
}

bool MockModel::takeBidKeys(const QString& item, const QString& userId, const QString& key,
                            const QString& pass) {
    const auto it = bidKeys_.find(item + QLatin1Char('\n') + userId.toLower());
    // A wrong key or pass leaves the stored pair in place for another try; a match uses it up, so
    // the same form cannot be sent twice.
    if (it == bidKeys_.end() || key.isEmpty() || it->key != key || it->pass != pass) return false;
    bidKeys_.erase(it);
    return true;
}
