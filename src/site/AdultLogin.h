#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct Context;

// The mature-items sign-in on the CGI host: the sign-in page with a return address to the
// confirmation, the sign-in form, then the confirmation form with the key the site put in the
// second reply, all in the user's own site session. Always leaves "Yes" or "No" in AdultResult.
// "No", with nothing sent or said, while another sign-in runs or the page channel has an exchange,
// or when the password cannot be read (that is told where it is read). "No", with nothing sent
// and only the failure's status text, while the user's sign-ins pause (SiteSession::mayTry; for a
// bid's page, momentUtc is that bid's moment, as for its bid sign-in). The bid engine passes the
// item's bidding user; everyone else signs in CurrentUser.
void ITCAdultLogin(Context& ctx, const QString& UserID, std::optional<qint64> momentUtc = std::nullopt);
void ITCAdultLogin(Context& ctx);

// CurrentUser's mature-items sign-in, waited for as long as a page exchange may take: whether
// the site said yes.
bool AdultSignInAnswered(Context& ctx);
// The same for the user (empty: CurrentUser), for a bid due at momentUtc when one is given.
bool AdultSignInAnswered(Context& ctx, const QString& UserID, std::optional<qint64> momentUtc = std::nullopt);

// What a caller's mature-items sign-in came to. Busy: it did not start, as another sign-in runs
// or the page channel has an exchange; nothing was sent and nothing logged, so the caller may ask
// again later.
enum class AdultOutcome { Passed, Failed, Busy };
// The user's (empty: CurrentUser's) mature-items sign-in, as AdultSignInAnswered runs it.
AdultOutcome AdultSignIn(Context& ctx, const QString& UserID = QString());

// The return address of the first two exchanges, already form-encoded: the confirmation page
// on the CGI host with the placeholder the site fills in. It names "http" whatever scheme the
// host setting uses, as the site expects it.
QString AdultReturnAddress(const Context& ctx);

// True when the page's title is the site's mature-items sign-in title: "Adult Login" in a
// title of at most 13 characters (line breaks after the opening tag skipped). ScanPos is left
// where the reading stopped.
bool ChkAdultLoginTitle(const QString& PageText, qint32& ScanPos);
bool ChkAdultLoginTitle(const QString& PageText);

// The confirmation key of the reply: the value after the user's ID, "password", "value" and "=",
// quoted or up to the tag's end; empty when any of them is missing. ScanPos is left where the
// reading stopped.
QString GetAdultPassKey(const QString& PageText, const QString& UserID, qint32& ScanPos);
QString GetAdultPassKey(const QString& PageText, const QString& UserID);

// The same readers leaving their position in ScanPos.
bool ChkAdultLoginTitle(Context& ctx, const QString& PageText);
QString GetAdultPassKey(Context& ctx, const QString& PageText, const QString& UserID);
