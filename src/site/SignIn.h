#pragma once

#include "site/SiteSession.h"

#include <QString>
#include <optional>

struct Context;

namespace General {

// Form encoding for URLs and form bodies: letters and digits as they are, the blank as "+",
// every other character as "%" and its Windows-1252 byte in two upper-case hex digits (so
// "-", "_", "." and "*" are encoded too). A character the code page does not have is sent
// the way browsers send it in a form of that code page: as its numeric character reference
// ("&#8364;" style), itself encoded.
QString URLEncode(const QString& text);

// The site password stored for the user in section "Users" as plain text; empty when none
// is stored or the stored value cannot be read. Values without the protected form's marker
// are the older scrambled form.
QString GetUserPass(Context& ctx, const QString& UserID);

// The password to send for the user: as GetUserPass, but nothing when a protected value cannot
// be read now (its key's keyring locked or gone, a value under another key). That is reported
// (a message box the first time in a run, the status line and the log each time) and no sign-in
// may be sent in its place; the keyring is asked again the next time.
std::optional<QString> ReadUserPass(Context& ctx, const QString& UserID);
// What is stored for a user: nothing (no key, or an empty value), a password that reads back,
// or a value that cannot be read (its key is lost or it does not decrypt).
enum class StoredPass { None, Readable, Unreadable };
struct UserPass {
    StoredPass state = StoredPass::None;
    QString text;
};
UserPass ReadStoredPass(Context& ctx, const QString& UserID);
// Whether the typed text is the user's readable, non-empty stored password. Nothing stored and
// an unreadable value never match.
bool UserPassMatches(Context& ctx, const QString& UserID, const QString& typed);

// The value to store for a password: the marker followed by the protected bytes. The empty
// password gives the empty text. When the password cannot be protected (no usable key) the
// result is empty too and *ok is false, so a caller never stores an empty password
// unknowingly.
QString EncodeUserPass(Context& ctx, const QString& password, bool* ok = nullptr);

// Encodes the password and writes it as the user's value in "Users"; false when it could not
// be protected or written (nothing is written then). The user's site session is forgotten.
bool StoreUserPass(Context& ctx, const QString& UserID, const QString& password);

// Signs the user in on the sign-in host: a GET of the sign-in page, then the sign-in form, both
// in the user's own site session. True when the site welcomed the user; their later requests then
// carry the session cookie.
bool BidSignIn(Context& ctx, const QString& UserID);

using SignInOutcome = SiteSession::Outcome;
// BidSignIn, telling why it failed. Busy, with nothing sent, while another sign-in runs or the
// page channel has an exchange; a password that cannot be read sends nothing and is Refused. The
// outcome is recorded for the user (SiteSession).
SignInOutcome BidSignInOutcome(Context& ctx, const QString& UserID);

} // namespace General

// The older stored form of site passwords: each Windows-1252 byte lowered by the next value
// of a cycle of five shifts. Still read; never written by the program.
namespace ScrambledPass {
QString scramble(const QString& password);
QString unscramble(const QString& stored);
} // namespace ScrambledPass
