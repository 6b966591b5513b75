#pragma once

#include <QFileDevice>
#include <QString>

// Files that hold one user's settings and secrets: the folder is the owner's alone.
namespace PrivateFiles {
// Creates the folder (mode 0700; missing parents with the usual mode) when it does not exist.
// True when the folder exists afterwards.
bool ensureFolder(const QString& folder);
// Makes an open file the owner's alone (0600): files that hold the site's bid and pass keys.
bool makePrivate(QFileDevice& file);
} // namespace PrivateFiles
