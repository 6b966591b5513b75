#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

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

// Starts tq-mocksite (program) on a free port with the given faults ("KIND=FAULT"); false, with
// the bench skipped, when it does not start.
inline bool startFaultySite(benchmark::State& state, BenchSite& site, const QString& program,
                            const QStringList& faults) {
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")};
    for (const QString& f : faults)
        args << QStringLiteral("--fault") << f;
    if (!site.start(program, args, 1, 10000)) {
        state.SkipWithError("tq-mocksite did not start");
        return false;
    }
    return true;
}

// tq-mocksite with count brass lamps, numbered from 7000000, ending in the coming hours: the
// pages the refresh benchmarks fetch.
struct LampSite {
    QTemporaryDir dir;
    BenchSite site;

    static QString itemNumber(int i) { return QString::number(7000000 + i); }

    bool start(const QString& program, int count) {
        QJsonArray auctions;
        for (int i = 0; i < count; ++i)
            auctions.append(
                QJsonObject{{QStringLiteral("item"), itemNumber(i)},
                            {QStringLiteral("title"), QStringLiteral("Brass lamp number %1").arg(i)},
                            {QStringLiteral("seller"), QStringLiteral("lampseller")},
                            {QStringLiteral("end"), 7200 + i * 30},
                            {QStringLiteral("start"), QStringLiteral("9.99")}});
        QFile scenario(dir.filePath(QStringLiteral("bench.json")));
        if (!scenario.open(QIODevice::WriteOnly)) return false;
        scenario.write(QJsonDocument(QJsonObject{{QStringLiteral("auctions"), auctions}}).toJson());
        scenario.close();
        return site.start(program,
                          {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--daytime-port"),
                           QStringLiteral("0"), QStringLiteral("--quiet"), QStringLiteral("--scenario"),
                           scenario.fileName()},
                          1, 10000);
    }
    QString baseUrl() const { return site.baseUrl(); }
};

// curl fetching the pages one after another over one connection, as the refresh does; list
// holds its configuration, written on the first call.
inline void curlFetch(const QStringList& urls, QTemporaryFile& list) {
    if (!list.isOpen()) {
        list.open();
        for (const QString& u : urls)
            list.write(("url = \"" + u + "\"\noutput = \"/dev/null\"\n").toUtf8());
        list.flush();
    }
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-K"), list.fileName()});
    curl.waitForFinished(-1);
}
