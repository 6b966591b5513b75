#pragma once

#include <QString>
#include <optional>

struct Context;

namespace General {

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

} // namespace General

// The older stored form of site passwords: each Windows-1252 byte lowered by the next value
// of a cycle of five shifts. Still read; never written by the program.
namespace ScrambledPass {
QString scramble(const QString& password);
QString unscramble(const QString& stored);
} // namespace ScrambledPass
