#pragma once

#include <QString>

// The program's title (message boxes without a title of their own show it) and its built-in
// version text, shown by the start form, the log's start line and compared by the update.
inline const QString kProgramTitle = QStringLiteral("Tessaly Quillon II");
inline const QString kProgramVersion = QStringLiteral("2.0.0.09");
