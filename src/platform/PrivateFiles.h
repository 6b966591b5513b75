#pragma once

#include <QFileDevice>
#include <QList>
#include <QString>

// Files that hold one user's settings and secrets: the folder is the owner's alone.
namespace PrivateFiles {
// Creates the folder (mode 0700; missing parents with the usual mode) when it does not exist.
// True when the folder exists afterwards.
bool ensureFolder(const QString& folder);
// Makes an open file the owner's alone (0600): files that hold the site's bid and pass keys.
bool makePrivate(QFileDevice& file);

// A mode made narrower: other users could look at or into `path`.
struct Correction {
    QString path;
    unsigned from = 0;
    unsigned to = 0;
};
// The folder made 0700 and, with `files`, each plain file directly in it the owner's alone (its
// group and other bits cleared), wherever they were wider; links are left as they are. What was
// changed.
QList<Correction> tighten(const QString& folder, bool files);
} // namespace PrivateFiles
