#pragma once

#include <QString>

// An application name becomes a file name: refuse names that could reach outside the
// settings folder.
inline bool settingsApplicationNameAllowed(const QString& app) {
    return !app.isEmpty() && !app.contains(u'/') && !app.contains(u'\\') && !app.contains(u"..") &&
           !app.contains(QChar(0));
}
