#pragma once

#include "MockFeedback.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

struct MockBid {
    QString bidder;
    qint64 amountCents = 0; // the bidder's maximum; on a fixed-price listing the price paid per unit
    int quantity = 1;
    qint64 atUtcMs = 0;
};

struct MockAuction {
    QString item;
    QString title;
    QString seller;
    qint64 endUtcMs = 0;
    qint64 startCents = 100;
    qint64 incrementCents = 0; // 0: the site's increment table
    int quantity = 1;          // more than one: a Dutch auction (or units of a fixed-price listing)
    QString currency = QStringLiteral("US");
    QString currencySign = QStringLiteral("$");
    double usdPerUnit = 0; // a foreign currency's rate, for the "Approximately" line
    bool buyItNow = false; // fixed price: every bid is a purchase at the start price
    bool mature = false;
    bool privateBidders = false;
    QString location = QStringLiteral("San Jose, California");
    QList<MockBid> bids; // accepted bids in arrival order
    // The next this many bid posts for it are answered with the sign-in page (a session the site
    // dropped): nothing is placed.
    int signInPagePosts = 0;

    bool isDutch() const { return quantity > 1 && !buyItNow; }
    bool isForeign() const { return currency != QLatin1String("US"); }
};

// What the pages show of an auction at one moment.
struct MockStanding {
    QString highBidder;    // empty without bids (and on Dutch and fixed-price listings)
    qint64 priceCents = 0; // current price (Dutch: lowest winning bid)
    qint64 minimumCents = 0;
    qint64 highMaxCents = 0; // the leader's hidden maximum
    int bidCount = 0;
    QStringList winners; // Dutch: bidders holding at least one unit
    int available = 1;   // fixed price: units left
};

struct MockBidKeys {
    QString key;
    QString pass;
};

// The site's state: auctions, users, sessions and keys. One thread, no locking.
class MockModel {
public:
    enum class BidResult { Accepted, TooLow, Ended, UnknownItem, BadQuantity, OwnItem };

    // References stay valid while the model lives (auctions are never removed).
    MockAuction& addAuction(const MockAuction& auction);
    MockAuction* auction(const QString& item);
    const MockAuction* auction(const QString& item) const;
    const std::deque<MockAuction>& auctions() const { return auctions_; }

    // A user already registered (in any case) keeps the ID's first spelling and takes the new password.
    void addUser(const QString& userId, const QString& password);
    // Deletes the user and closes their sessions, mature ones included; false when there was none.
    bool removeUser(const QString& userId);
    bool hasUser(const QString& userId) const;
    bool checkPassword(const QString& userId, const QString& password) const;
    int feedbackScore(const QString& userId) const;
    void setFeedbackScore(const QString& userId, int score);

    MockStanding standing(const MockAuction& a) const;
    qint64 incrementAt(const MockAuction& a, qint64 priceCents) const;
    bool isEnded(const MockAuction& a, qint64 nowUtcMs) const;

    // The site's bid rule: at least the minimum bid (the leader only raises his own maximum),
    // before the end, not on one's own item, a quantity the listing has.
    BidResult placeBid(const QString& item, const QString& bidder, qint64 amountCents, int quantity,
                       qint64 atUtcMs);
    BidResult checkBid(const MockAuction& a, const QString& bidder, qint64 amountCents, int quantity,
                       qint64 atUtcMs) const;

    // A rival's bid that takes effect once the site's clock reaches its instant.
    void scheduleBid(const QString& item, const QString& bidder, qint64 amountCents, int quantity,
                     qint64 atUtcMs);
    // Applies the scheduled bids due by now, in instant order; returns how many were accepted.
    int applyDue(qint64 nowUtcMs);
    int pendingCount() const { return int(pending_.size()); }

    QString openSession(const QString& userId);
    QString sessionUser(const QString& token) const;
    QString openMatureSession(const QString& userId);
    bool matureSessionValid(const QString& token) const;

    QString issueMatureKey(const QString& userId);
    bool checkMatureKey(const QString& userId, const QString& key) const;

    // A fresh key and pass for a bid by a user on an item; they replace the earlier ones.
    MockBidKeys issueBidKeys(const QString& item, const QString& userId);
    // True when they are the ones issued last; they are used up then.
    bool takeBidKeys(const QString& item, const QString& userId, const QString& key, const QString& pass);

    // Transactions awaiting feedback and the feedback posts.
    MockFeedbackBook& feedbackBook() { return feedbackBook_; }
    const MockFeedbackBook& feedbackBook() const { return feedbackBook_; }

private:
    QString token(const QString& kind, const QString& a, const QString& b = {});

    std::deque<MockAuction> auctions_;
    QHash<QString, QString> passwords_;
    QHash<QString, int> feedback_;
    QList<QPair<QString, MockBid>> pending_; // item, bid
    QHash<QString, QString> sessions_;       // token -> user
    QHash<QString, QString> matureSessions_; // token -> user
    QHash<QString, QString> matureKeys_;     // user -> key
    QHash<QString, MockBidKeys> bidKeys_;    // item + "\n" + user -> keys
    quint64 serial_ = 0;
    MockFeedbackBook feedbackBook_;
};
