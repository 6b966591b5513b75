#pragma once

#include "LocalSite.h"
#include "TestSigner.h"
#include "site/SiteHosts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The local site with an update folder the test fills, the update key of a signer the test
// owns, and a stand-in updater in the program folder that records that it ran. The program's
// pauses (the hand-over's five seconds) pass on fake time.
struct UpdateFixture {
    explicit UpdateFixture(TestSigner key = TestSigner()) : signer(std::move(key)) {
        ls.site.setUpdateFolder(folder.path());
        SiteHosts::setAddress(ctx(), SiteHost::UpdateServer, ls.site.baseUrl());
        ctx().update.UpdatePublicKey = signer.publicKey();
        ls.t.mainWindow.onDownLoader = [this] { ++shown; };
    }
    Context& ctx() { return ls.ctx(); }
    QString programFile(const QString& name) const { return ls.t.programDir() + QLatin1Char('/') + name; }

    static bool write(const QString& path, const QByteArray& data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    // What a file of the folder is signed as: its target (the remote names here are the targets'
    // names), the updater as "Swapstep".
    static QString boundName(const QString& name) {
        return name == QLatin1String("Swapstep.exe") ? QStringLiteral("Swapstep") : name;
    }
    // A file of the update folder, with its signature for `version` (the version file: for its own
    // text) beside it unless told otherwise.
    void publish(const QString& name, const QByteArray& data, bool withSignature = true) {
        QVERIFY(write(folder.filePath(name), data));
        if (!withSignature) return;
        const QString bound = name == QLatin1String("VerNum.dat") ? QString::fromUtf8(data) : version;
        QVERIFY(write(folder.filePath(name + QStringLiteral(".minisig")),
                      signer.signFor(data, boundName(name), bound)));
    }
    // A signature of the folder replaced.
    void resign(const QString& name, const QByteArray& signature) {
        QVERIFY(write(folder.filePath(name + QStringLiteral(".minisig")), signature));
    }
    // A description on the local site's host: line 0 the download page, then notes, program,
    // count and the name and target of each file. As every update, it carries the program: last,
    // unless the files name it (Program::Left: not at all).
    enum class Program { Carried, Left };
    QByteArray description(const QStringList& files, const QString& line0Extra = QString(),
                           const QString& notes = QStringLiteral("Fixes the clock."),
                           Program program = Program::Carried) const {
        QStringList all = files;
        if (program == Program::Carried && !all.contains(kProgramName)) all << kProgramName;
        QStringList lines{ls.site.baseUrl() + QStringLiteral("/download.html") + line0Extra, notes,
                          QStringLiteral("Tesquil_120"), QString::number(all.size())};
        for (const QString& f : all)
            lines << f << QStringLiteral("\\") + f;
        return lines.join(QStringLiteral("\r\n")).toUtf8();
    }
    // What the version check leaves for the download window.
    // The description stays on the server, signed for that version, as the check found it.
    void loaded(const QString& newVersion, const QByteArray& description) {
        version = newVersion;
        publish(QStringLiteral("UpdateData.dat"), description);
        // The program the description carries, unless the test published its own.
        if (!QFile::exists(folder.filePath(kProgramName)))
            publish(kProgramName, "#!/bin/sh\necho new program\n");
        ctx().main.NewVersion = newVersion;
        ctx().update.UpdateDataBytes = description;
        ctx().update.UpdateDataText = QString::fromUtf8(description);
    }
    // The stand-in updater: writes the folder it was started in to "swapstep-ran".
    void installUpdater() { installUpdater(standIn(QByteArrayLiteral("stand-in")), true); }
    void installUpdater(const QByteArray& script, bool sign = true) {
        const QString path = programFile(QStringLiteral("Swapstep"));
        QVERIFY(write(path, script));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (sign) QVERIFY(signer.signFile(path));
    }
    static QByteArray standIn(const QByteArray& mark) {
        return "#!/bin/sh\n# " + mark + "\npwd > swapstep-ran\n";
    }
    QString ranMarker() const { return programFile(QStringLiteral("swapstep-ran")); }
    // The shell creates the mark before it writes it: it is whole once its line is.
    static bool markWritten(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
    }
    QStringList programFiles() const { return QDir(ls.t.programDir()).entryList(QDir::Files, QDir::Name); }

    inline static const QString kProgramName = QStringLiteral("Tesquil_120");
    LocalSite ls{LocalSite::Time::Fake};
    QTemporaryDir folder;
    TestSigner signer;
    // The version the folder's files are signed for.
    QString version = QStringLiteral("2.0.0.10");
    int shown = 0;
};
