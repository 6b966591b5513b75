#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include <sys/stat.h>

// What may lie in a journal's place that is no journal: a test's rows, each its kind and the
// reason the journal is set aside for.
inline void addOddJournalRows() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a named pipe") << "pipe"
                                  << "a named pipe";
    QTest::newRow("a symbolic link") << "link"
                                     << "a symbolic link";
    QTest::newRow("a folder") << "folder"
                              << "a folder";
    QTest::newRow("5 MB long") << "long"
                               << "larger than a journal can be (5242880 bytes)";
}

// Puts a row's kind at path: a named pipe, a link to linkTarget, a folder, or a file too long
// for a journal.
inline bool placeOddJournal(const QString& kind, const QString& path, const QString& linkTarget) {
    if (kind == "pipe") return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "link") return QFile::link(linkTarget, path);
    if (kind == "folder") return QDir().mkpath(path);
    QFile f(path);
    const QByteArray bytes(5 * 1024 * 1024, 'x');
    return kind == "long" && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
