#pragma once

#include "MockModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A scenario file for the site: users and auctions whose times count in seconds from the start.
//
// { "users": [ { "id": "demouser", "password": "demopass", "feedback": 12 } ],
//   "auctions": [ { "item": "3051000001", "title": "...", "seller": "...", "end": 300,
//                   "start": "9.99", "increment": "0.50", "quantity": 1,
//                   "currency": "GBP", "sign": "£", "usdPerUnit": 1.25,
//                   "buyItNow": false, "mature": false, "private": false, "location": "...",
//                   "signInPagePosts": 0,
//                   "bids": [ { "bidder": "ann", "amount": "12.00", "at": -60, "quantity": 1 } ] } ] }
//
//   "transactions": [ { "user": "demouser", "other": "oldclocks", "number": "3050999001",
//                       "trans": "880001", "title": "..." } ] }   (awaiting the user's feedback)
//
// Only "item" and "end" are required. A bid at 0 or before is placed when the scenario loads;
// a later one is placed when the site's clock reaches it.
//
// "faults": { "bid": "status:500:Server Error", "review": "slow:3000*2" } sets the site's fault
// switches per kind of page (MockFault::parse, mockPagesNamed).
namespace Scenario {
bool load(MockModel& model, const QByteArray& json, qint64 startUtcMs, QString* error);
// The scenario's faults as "KIND=FAULT" texts, by kind name.
bool faults(const QByteArray& json, QStringList* out, QString* error);
} // namespace Scenario
