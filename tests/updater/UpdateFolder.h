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

#ifdef TQ_SWAPSTEP_TESTKEY
    // The swap tests' update as the main program leaves it: the old program and help installed,
    // the tests' build of Swapstep beside them, and an update that replaces the program with
    // program and adds Help/New.htm.
    bool stageSwap(const QByteArray& program) const {
        const auto runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        return install("Tesquil_120", "#!/bin/sh\necho old\n") &&
               QFile::setPermissions(path("Tesquil_120"), runnable) &&
               install("Help/TQIIHelp.Htm", "<html>old help</html>") &&
               QFile::copy(QStringLiteral(TQ_SWAPSTEP_TESTKEY), path("Swapstep")) &&
               QFile::setPermissions(path("Swapstep"), runnable) && payload(0, program) &&
               payload(1, "<html>new page</html>") &&
               describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\New.htm"});
    }
#endif
    // The swap tests' next update, for a newer version, as the download leaves it: the program
    // replaced with program again, the page with a newer one.
    bool stageNextSwap(const QByteArray& program) {
        version = QStringLiteral("2.0.0.11");
        return payload(0, program) && payload(1, "<html>newer page</html>") &&
               describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\New.htm"});
    }
    // files as a swap test's update leaves them: the program and Help/New.htm with their
    // signatures.
    QMap<QString, QByteArray> swapped(QMap<QString, QByteArray> files, const QByteArray& program,
                                      const QByteArray& page) const {
        files["Tesquil_120"] = program;
        files["Tesquil_120.minisig"] = signatureFor(program, "\\Tesquil_120");
        files["Help/New.htm"] = page;
        files["Help/New.htm.minisig"] = signatureFor(page, "\\Help\\New.htm");
        return files;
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
