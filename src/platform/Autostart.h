#pragma once

#include <QString>
#include <QStringList>

// Starting the program with the user's desktop session: a per-user XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/TessalyQuillon.desktop.
namespace Autostart {
QString entryPath();
bool exists();
// Writes the entry starting `program` (an absolute path) on the program folder `programDir`
// (passed as TQ_PROGRAM_DIR, since the folder need not be the program's own); false with
// *error set when it could not be written whole.
bool install(const QString& program, const QString& programDir, QString* error);
// The arguments of an entry's Exec value, unquoted as the desktop entry rules say.
QStringList execArguments(const QString& exec);
// Removes the entry; a missing entry counts as removed.
bool remove(QString* error);
} // namespace Autostart
