#pragma once

#include <QString>

struct Context;

namespace Update {

// Help > "Check for Updates", also the start-up alert's Yes: reads "VerNum.dat" and, when it
// names a newer version, the signed "UpdateData.dat", and shows the download window.
void MnuTitleUpdateFile_Click(Context& ctx);

// The version rule: the published version is strictly newer than the running one, field by
// field as numbers; text that is not a dotted version never is.
bool IsNewer(const QString& published, const QString& running);

// Largest description or signature read, and how long each read may take at most.
inline constexpr qint64 kSmallFileCap = 1024 * 1024;

} // namespace Update
