#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// tq-mocksite in a process of its own, so its work never shares the bench's event loop; ended
// with the bench.
struct BenchSite {
    QProcess proc;
    // What it printed first: the base URL, then "daytime 127.0.0.1:PORT".
    QStringList lines;

    // Starts it and reads its first lineCount lines; whether the first is the base URL.
    bool start(const QString& program, const QStringList& args, int lineCount = 1, int waitMs = 5000) {
        proc.start(program, args);
        if (!proc.waitForStarted(5000)) return false;
        while (lines.size() < lineCount && proc.waitForReadyRead(waitMs))
            while (lines.size() < lineCount && proc.canReadLine())
                lines << QString::fromLatin1(proc.readLine()).trimmed();
        return lines.size() == lineCount && lines[0].startsWith(QLatin1String("http"));
    }
    QString baseUrl() const { return lines.value(0); }
    ~BenchSite() {
        proc.terminate();
        proc.waitForFinished(5000);
    }
};
