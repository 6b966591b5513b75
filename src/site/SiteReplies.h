#pragma once

#include <QString>

// What the site's replies say about a sign-in. Both read a page once, in time linear in its
// length whatever its shape.
namespace SiteReplies {

// The site's sign-in page: its title is the sign-in page's ("eBay Sign In") and it holds the
// sign-in form with the user ID and password fields ("userid", "pass"). A bid review page (its
// bid form, its key) or a bid refusal ("Your bid must be at least") never is, whatever form it
// also carries.
bool isSignInPage(const QString& page);

// Why the site refused: the text of the page's first element whose class names "error", else
// "Sign In Refused".
QString refusalReason(const QString& page);

} // namespace SiteReplies
