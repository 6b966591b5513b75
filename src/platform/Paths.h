#pragma once

#include <QString>

// Where the program's files lie. "/" in every path.
class Paths {
public:
    // TQ_PROGRAM_DIR when set; else the executable's folder when writable (a portable
    // install); else $XDG_DATA_HOME/Tessaly Quillon II.
    static Paths fromEnvironment();
    explicit Paths(const QString& programDir);

    const QString& programDir() const { return programDir_; }
    QString file(const QString& name) const { return programDir_ + '/' + name; }
    QString soundsDir() const { return file(QStringLiteral("Sounds")); }
    QString helpDir() const { return file(QStringLiteral("Help")); }
    QString savedItemsDir() const { return file(QStringLiteral("Saved Items")); }

private:
    QString programDir_;
};
