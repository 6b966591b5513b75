#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {

enum class Sync {
    // The data reaches the disk (one fsync) before the rename: files the user would lose.
    Durable,
    // No sync: caches the program can lose without harm (page copies); still whole or not at all.
    Cache,
};

// Who may read the file: Shared keeps the usual mode (the old file's, else the umask's),
// Private makes it the owner's alone (0600), from its first byte.
enum Access { Shared, Private };

// Replaces the file by the bytes, whole or not at all: a temporary file beside it, written,
// synced when asked, renamed over the old one. On failure the old file stays and error (when
// given) says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Sync sync = Sync::Durable,
           Access access = Shared);
inline bool write(const QString& path, const QByteArray& bytes, QString* error, Access access) {
    return write(path, bytes, error, Sync::Durable, access);
}

} // namespace WholeFile
