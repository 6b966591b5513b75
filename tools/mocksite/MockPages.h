#pragma once

#include "MockModel.h"

#include <QString>

// The site's pages, small and with the labels the program reads: the title "(Ends ...)" stamp,
// "Current bid:", "History:", "High bidder:", "Seller information", ">Description<",
// ">Your maximum bid:<" with "(Enter ... or more)", the review form, the official time line.
namespace MockPages {
QString itemPage(const MockModel& model, const MockAuction& a, qint64 nowUtcMs, const QString& viewer);
QString invalidItemPage(const QString& item);
QString adultLoginPage();

QString signInPage(const QString& ru, const QString& pageType, const QString& message = {});
QString welcomePage(const QString& userId);
QString matureConfirmPage(const QString& userId, const QString& key);
QString matureVerifiedPage();
QString matureRefusedPage();

QString listingsPage(const MockModel& model, const QString& seller, qint64 nowUtcMs, int rows);

QString reviewPage(const MockAuction& a, const QString& userId, qint64 maxBidCents, int quantity,
                   const MockBidKeys& keys);
QString bidTooLowPage(const MockAuction& a, qint64 minimumCents);
QString bidProblemPage(const QString& sentence);
QString bidConfirmationPage(const MockModel& model, const MockAuction& a, const QString& userId);

QString officialTimePage(qint64 nowUtcMs);
QString notFoundPage();
// A page of no kind the program reads: no form, no key, no refusal, a title of its own.
QString busyPage();

// "US $1,234.56"
QString amount(const MockAuction& a, qint64 cents);
} // namespace MockPages
