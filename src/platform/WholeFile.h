#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {
// Who may read the file: Shared keeps the usual mode (the old file's, else the umask's),
// Private makes it the owner's alone (0600), from its first byte.
enum Access { Shared, Private };

// Replaces the file by the bytes, whole or not at all: a temporary file, synced, renamed over
// the old one. On failure the old file stays and error (when given) says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Access access = Shared);
} // namespace WholeFile
