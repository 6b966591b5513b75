/*
 * Gives the uninstaller tests a throwaway home folder, helpers to fill and list it, and message
 * boxes that record instead of asking. A test makes a TempHome, writes files and program records
 * into it, runs the code under test on the InstalledPrograms or Places built from it, and compares
 * what treeOf and readFile then find. All paths hang off one QTemporaryDir, so the whole home goes
 * when the test function returns.
 */
#pragma once

#include "FakeClock.h"
#include "platform/Dialogs.h"
#include "platform/InstalledPrograms.h"
#include "uninstaller/Uninstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Answers at once, so no test waits for a user: a message gets Ok, and the three prompts give
// nullopt, as if the user had cancelled.
class RecordingDialogs : public Dialogs {
public:
    QList<Message> shown;
    Answer message(const Message& message) override {
        shown.append(message);
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// Makes missing parent folders first and truncates an existing file. A failed mkpath is not
// checked by itself; it shows as the failed open and so as false.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that is missing or cannot be read gives the same empty array as an empty file, so
// existence needs a check of its own.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An item list file as the program saves it, of items with these numbers and every other member
// empty: record 0 holds the count.
inline QByteArray itemListOf(const QStringList& itemNums) {
    const auto record = [](const QString& itemNum) {
        const QByteArray num = itemNum.toLatin1();
        QByteArray r;
        // The length goes first, low byte before high: "123" starts 03 00 31 32 33. An empty text
        // is just its two length bytes, hence 13 * 2 and 4 * 2 below; with those 46 zero bytes the
        // record of "123" is 51 bytes long.
        r.append(char(num.size() & 0xFF)).append(char(num.size() >> 8)).append(num);
        // 13 texts, BidLead, Qty, AutoDial, BidStatus, IntelliBid, 4 texts.
        r.append(QByteArray(13 * 2 + 4 + 2 + 2 + 2 + 2 + 4 * 2, '\0'));
        return r;
    };
    QByteArray out = record(QString::number(itemNums.size()));
    for (const QString& n : itemNums)
        out += record(n);
    return out;
}

// Everything below the folder, "/"-separated and sorted; symlinks shown, not followed.
inline QStringList treeOf(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    // Hidden and System entries are asked for so that a leftover dot file or dangling link cannot
    // escape a comparison.
    const auto entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        // The symlink test comes first because isDir() is also true for a link to a folder.
        out << e.fileName() + (e.isSymLink() ? QStringLiteral("@")
                               : e.isDir()   ? QStringLiteral("/")
                                             : QString());
        if (e.isDir() && !e.isSymLink())
            for (const QString& inner : treeOf(e.absoluteFilePath()))
                out << e.fileName() + u'/' + inner;
    }
    return out;
}

// A temporary home with its own settings, data and cache folders.
struct TempHome {
    // Must stay the first member: the paths below are initialised from it in declaration order.
    QTemporaryDir dir;
    QString home = dir.path();
    QString config = home + QStringLiteral("/.config");
    QString data = home + QStringLiteral("/.local/share");
    QString cache = home + QStringLiteral("/.cache");

    QString settingsFolder() const { return config + QStringLiteral("/tessaly-quillon"); }
    QString autostartEntry() const { return config + QStringLiteral("/autostart/TessalyQuillon.desktop"); }
    // A new object on each call, over the same two folders.
    InstalledPrograms programs() const { return InstalledPrograms(data, cache); }
    Uninstaller::Places places() const {
        return Uninstaller::Places{settingsFolder(), home, programs(), nullptr, autostartEntry()};
    }

    // Records a program the way the install does.
    void record(const QString& key, const QString& displayName, const QString& progRegKey,
                const QString& installLocation) const {
        InstalledPrograms p = programs();
        QVERIFY(p.setValue(key, InstalledPrograms::kDisplayName, displayName));
        // A null text leaves the value out of the record; an empty but non-null one is written.
        if (!progRegKey.isNull()) QVERIFY(p.setValue(key, InstalledPrograms::kProgRegKey, progRegKey));
        if (!installLocation.isNull())
            QVERIFY(p.setValue(key, InstalledPrograms::kInstallLocation, installLocation));
    }
};
