#pragma once

#include <QString>

// Starting the program with the user's desktop session: a per-user XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/TessalyQuillon.desktop.
namespace Autostart {
QString entryPath();
bool exists();
// Writes the entry starting `program` (an absolute path); false with *error set when it could
// not be written whole.
bool install(const QString& program, QString* error);
// Removes the entry; a missing entry counts as removed.
bool remove(QString* error);
} // namespace Autostart
