#pragma once

#include "SiteText.h"

#include <QHash>
#include <QList>
#include <QString>

// A finished transaction that awaits the user's feedback for the other party.
struct MockTransaction {
    QString otherUser;
    QString item;
    QString transId;
    QString itemName;
};

// A feedback post as the site received it: its fields in order, and whether it was taken.
struct MockFeedbackPost {
    QString user;
    SiteText::Fields fields;
    bool accepted = false;
    // Rows answered (which not "none") that were dropped from the list.
    int answered = 0;
};

// The feedback side of the site: per user the transactions that await feedback, the pass value
// each transactions page hands out, and the posts received.
class MockFeedbackBook {
public:
    void addTransaction(const QString& userId, const MockTransaction& t);
    QList<MockTransaction> pending(const QString& userId) const;

    // A fresh pass value for the user's next post; it replaces the earlier one.
    QString issuePass(const QString& userId);
    // Checks the post's pass and records it; a taken post drops the transactions it answered.
    const MockFeedbackPost& takePost(const QString& userId, const SiteText::Fields& fields);

    const QList<MockFeedbackPost>& posts() const { return posts_; }

    // The pending-transactions page: inputs "ouser<n>", "i<n>", "transactid<n>" numbered from 0,
    // the pass field after the user ID, the item name after the number's second occurrence.
    static QString transactionsPage(const QString& userId, const QList<MockTransaction>& list,
                                    const QString& pass);
    static QString postReplyPage(const MockFeedbackPost& post);
    // A user's feedback profile: the feedback the posts taken left for them, newest first.
    QString profilePage(const QString& userId) const;

private:
    QHash<QString, QList<MockTransaction>> pending_; // user (lower case) -> transactions
    QHash<QString, QString> passes_;                 // user (lower case) -> pass
    QList<MockFeedbackPost> posts_;
    quint64 serial_ = 0;
};
