#pragma once

#include <QByteArray>
#include <QFile>

// The process's own memory from /proc/self: a field of its status in bytes ("VmRSS", "VmHWM"),
// -1 when the system does not say.
inline qint64 statusBytes(const QByteArray& field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts the peak count (VmHWM) again at what the process holds now.
inline bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
