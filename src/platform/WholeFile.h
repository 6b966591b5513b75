#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {
// Replaces the file by the bytes, whole or not at all: a temporary file, synced, renamed over
// the old one. On failure the old file stays and error (when given) says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
} // namespace WholeFile
