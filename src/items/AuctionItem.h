#pragma once

#include <QString>
#include <QVector>

// One tracked auction item; the members in the order of the list file.
struct AuctionItem {
    QString ItemNum;
    QString Title;
    QString EndTime;
    QString HighBid;
    QString NumBids;
    QString Spare1;
    QString MinBid;
    QString HighBidder;
    QString Seller;
    QString Comment;
    QString Category;
    QString BidUser;
    QString ChangeFlags;
    QString MaxBid;
    qint32 BidLead = 0;
    QString Qty;
    qint16 AutoDial = 0;
    QString BidStatus;
    qint16 IntelliBid = 0;
    QString BidKey;
    QString AlarmValue;
    QString PassKey;
    QString Spare2;

    bool operator==(const AuctionItem&) const = default;
};

// Element 0 is the header record (scratch space in memory); items are 1..ItemCount.
using AuctionItemList = QVector<AuctionItem>;
