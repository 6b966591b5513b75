#pragma once

#include <QLatin1String>
#include <QStringView>

// Searches that ignore case exactly as QString's do (Unicode case folding), in a few
// instructions a character: the readers of site pages look for their markers this way through
// pages of megabytes.
namespace IgnoringCase {

// Where needle first stands in text at or after from (as QString::indexOf with
// Qt::CaseInsensitive); -1 when nowhere.
qsizetype indexOf(QStringView text, QStringView needle, qsizetype from = 0);
qsizetype indexOf(QStringView text, QLatin1String needle, qsizetype from = 0);
// Where needle last stands in text (as QString::lastIndexOf with Qt::CaseInsensitive).
qsizetype lastIndexOf(QStringView text, QStringView needle);
qsizetype lastIndexOf(QStringView text, QLatin1String needle);

// The same search taking the needle as a whole: each place tried is judged by the characters it
// ends with and the step is up to the needle's length, so a text dense in the needle's first
// letter costs no more than any other. For a word looked for through a long page.
qsizetype indexOfWhole(QStringView text, QLatin1String needle, qsizetype from = 0);

inline bool contains(QStringView text, QLatin1String needle) {
    return indexOf(text, needle) >= 0;
}

} // namespace IgnoringCase
