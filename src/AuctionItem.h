#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// The instant an item ends, kept beside the EndTime text it belongs to so the remaining time is
// not read from the text on every tick. Set from the page's own zone word where the page is
// parsed; read from the text once otherwise. Not stored: the list file holds the text only.
struct EndInstant {
    QString forText;        // the EndTime this instant was set for; another text is read afresh
    bool checked = false;   // forText has been read (or set from the page)
    quint32 generation = 0; // the locale values it was read under (ItemsState::EndReadGeneration)
    bool known = false;     // the text could be read
    qint64 utcMs = 0;       // the end; for an uncertain text, the earlier reading
    bool fromPage = false;  // exact: taken from the page, not read back from the text
    bool uncertain = false; // the text falls in the hour the clock repeats: two readings
    qint64 laterUtcMs = 0;  // the later reading of an uncertain text

    // A cache, not part of the item's value: two items are equal by their stored members.
    bool operator==(const EndInstant&) const { return true; }
};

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

    // The end instant of EndTime (see EndInstant); kept up to date by General::ItemEnd.
    mutable EndInstant End;

    bool operator==(const AuctionItem&) const = default;
};

// Element 0 is the header record (scratch space in memory); items are 1..ItemCount.
using AuctionItemList = QVector<AuctionItem>;
