#pragma once

#include <QString>
#include <QStringList>

// An application name becomes a file name: refuse names that could reach outside the
// settings folder.
inline bool settingsApplicationNameAllowed(const QString& app) {
    return !app.isEmpty() && !app.contains(u'/') && !app.contains(u'\\') && !app.contains(u"..") &&
           !app.contains(QChar(0));
}

// The files beside the settings that hold the key of the stored passwords (Protector's).
inline QStringList passwordKeyFileNames() {
    return {QStringLiteral("protector.key"), QStringLiteral("protector.keyring")};
}
