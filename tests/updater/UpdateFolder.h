#pragma once

#include "FakeClock.h"
#include "TestSigner.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline unsigned modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A program folder as the main program leaves it for the updater: the installed files, the
// update description and the payload files, signed by the test key unless told otherwise.
struct UpdateFolder {
    QTemporaryDir temp;
    QString dir = QFileInfo(temp.path()).canonicalFilePath() + QStringLiteral("/program");
    TestSigner signer = TestSigner::fixed();
    // The version the release files are signed for.
    QString version = QStringLiteral("2.0.0.10");
    // The version the installed files are signed for.
    QString installed = QStringLiteral("2.0.0.09");

    UpdateFolder() { QDir().mkpath(dir + QStringLiteral("/Help")); }

    QString path(const QString& relative) const { return dir + u'/' + relative; }
    bool write(const QString& relative, const QByteArray& bytes) const {
        return writeFile(path(relative), bytes);
    }
    QByteArray read(const QString& relative) const { return readFile(path(relative)); }
    bool exists(const QString& relative) const {
        return QFileInfo(path(relative)).isSymLink() || QFileInfo::exists(path(relative));
    }

    // An installed file, signed as ./tq release signs it: for its place and the installed version.
    bool install(const QString& relative, const QByteArray& bytes) const {
        return write(relative, bytes) &&
               write(relative + ".minisig", signer.signFor(bytes, relative, installed));
    }
    // Payload i; signed for its target by signRelease().
    bool payload(int i, const QByteArray& bytes) const {
        return write(QStringLiteral("UpdateFile%1.dat").arg(i), bytes);
    }
    // The signature a release file gets for its target ("\\Help\\x.htm").
    QByteArray signatureFor(const QByteArray& bytes, const QString& target) const {
        QString file = target.mid(1);
        file.replace(u'\\', u'/');
        return signer.signFor(bytes, file, version);
    }
    // The description with the download page, notes, program and the payloads' targets, and
    // the CR LF the main program adds; signed with the payloads.
    bool describe(const QString& program, const QStringList& targets) const {
        QStringList lines{"http://updates.example/Download.htm", "notes", program,
                          QString::number(targets.size())};
        for (qsizetype i = 0; i < targets.size(); ++i)
            lines << QStringLiteral("file%1.bin").arg(i) << targets[i];
        return write("UpdateData.dat", (lines.join("\r\n") + "\r\n").toUtf8()) && signRelease();
    }
    // Signs the description (without the CR LF the main program added) as the main program
    // leaves it beside the description, and each payload there for the target it names.
    bool signRelease() const {
        if (!QFileInfo::exists(path("UpdateData.dat"))) return true;
        QByteArray text = read("UpdateData.dat");
        if (text.endsWith("\r\n")) text.chop(2);
        if (!write("UpdateData.dat.minisig", signer.signFor(text, "UpdateData.dat", version))) return false;
        const QStringList lines = QString::fromUtf8(text).split("\r\n");
        for (int i = 0; 5 + 2 * i < lines.size(); ++i) {
            const QString name = QStringLiteral("UpdateFile%1.dat").arg(i);
            if (QFileInfo::exists(path(name)) &&
                !write(name + ".minisig", signatureFor(read(name), lines[5 + 2 * i])))
                return false;
        }
        return true;
    }

    // Every file and link under the folder with its bytes, to see that nothing changed.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QFileInfo info(file);
            files.insert(file.mid(dir.size() + 1),
                         info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : readFile(file));
        }
        return files;
    }
};
