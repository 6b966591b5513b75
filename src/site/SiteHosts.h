#pragma once

#include <QString>

struct Context;

// The auction site's hosts and the maker's update server: settings of our own, in section
// "SiteHosts" of application "TQRev12", so the demo and the tests can point the program at a
// local site. Each value is a scheme and host (and port), without a trailing "/"; requests
// append their paths to it exactly as written.
enum class SiteHost {
    SignIn,       // the sign-in exchanges
    Cgi,          // the official time page and the mature-items sign-in (also the feedback sign-in)
    ItemPage,     // item pages
    Listings,     // a seller's listings
    Bid,          // bid review and bid form
    Feedback,     // feedback pages
    UpdateServer, // the maker's update server; empty: there is none
    Home,         // the home page
    Pages         // the help and search pages
};

namespace SiteHosts {

constexpr const char* kApplication = "TQRev12";
constexpr const char* kSection = "SiteHosts";

QString keyName(SiteHost host);
QString defaultAddress(SiteHost host);

// The stored address, or the default when none is stored. An empty stored value of a site
// host reads as its default (a site host cannot be empty); the update server may be empty.
QString address(const Context& ctx, SiteHost host);
// The address followed by the path and query, for example "/aw-cgi/eBayISAPI.dll?TimeShow".
QString url(const Context& ctx, SiteHost host, const QString& pathAndQuery);
// Stores an address (a trailing "/" is dropped); false when the store cannot be written.
bool setAddress(Context& ctx, SiteHost host, const QString& address);

// The largest item page or bid reply read, in bytes: section "Limits", key "PageCapKB" of the
// same application, in KB (default 4096, at least 64, at most 4096: a larger value is read as
// 4096). A larger reply is a failed read, so a hostile page cannot make the readers work on
// megabytes while a bid waits.
qint64 pageCapBytes(const Context& ctx);
constexpr qint64 kDefaultPageCapKB = 4096;

} // namespace SiteHosts
