#pragma once

#include <QString>

// Where a save dialog starts and what it gives back.
namespace FileChoice {

// The proposed name in the folder last chosen in this run, else in the user's documents folder
// (the home folder when there is none); never the program's working folder. A proposal that
// names a folder of its own is kept.
QString startPath(const QString& lastFolder, const QString& suggested);

// The extension a name without one gets when saved as this type: "txt" for "Text File (*.txt)";
// empty for a type of any extension ("*.*", "*").
QString typeExtension(const QString& typeFilter);

} // namespace FileChoice
