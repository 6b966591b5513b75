#pragma once

#include "platform/Minisign.h"
#include "platform/ReleaseBinding.h"
#include "platform/SwapJournal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Clock;
class EventPump;

// The updater's work: after a pause, installs the payload files the main program left in the
// program folder over their targets, removes the update files and starts the program the
// description names. Nothing is shown unless a step fails.
namespace Updater {

inline const QString kTitle = QStringLiteral("Swapstep");
inline const QString& kUpdateData = ReleaseBinding::kDescriptionFile;
inline const QString kSignatureSuffix = QStringLiteral(".minisig");
// The main program, whose signature names the installed version.
inline const QString kProgramFile = QStringLiteral("Tesquil_120");
inline constexpr qint64 kPauseMs = 5000;
// How long the updater waits for a start of the program that holds the folder's lock.
inline constexpr qint64 kLockWaitMs = 60000;
// The largest description read, as the main program's.
inline constexpr qint64 kDescriptionCap = 1024 * 1024;

// A signature file's text; nothing when there is none or it cannot be read.
std::optional<QByteArray> readSignature(const QString& path);

// "UpdateFile" + i + ".dat".
QString payloadName(int index);

// The number a line begins with after leading blanks; 0 when it begins with none.
int countOf(const QString& line);

// The description's lines that the updater reads.
struct Description {
    QString program;     // line 2
    QStringList targets; // lines 5 + 2i
};
// Split at CR LF; nothing when there are fewer lines than the count needs (error says why).
std::optional<Description> parseDescription(const QByteArray& bytes, QString* error);

// A path relative to the program folder, "\" read as "/", checked part by part: no empty
// part, ".", "..", ":" or control character. Nothing when it is not such a path.
std::optional<QString> relativePath(const QString& raw);
// A target is written with a leading "\"; the program to start without one (one is allowed).
std::optional<QString> targetRelative(const QString& raw);
std::optional<QString> programRelative(const QString& raw);

// The mode a new file gets: 0755 for an ELF file or a script ("#!"), else 0644.
unsigned newFileMode(const QByteArray& head);

// How the updater meets the world; each part can be replaced by a test.
struct Hooks {
    // Shows the failure (the message box titled "Swapstep").
    std::function<void(const QString& description)> reportFailure;
    // Starts the program without waiting for it; false with a reason when it does not start.
    std::function<bool(const QString& program, const QString& workingDir, QString* error)> start;
    // A line for the operation log; by default appended to the program folder's log.
    std::function<void(const QString& text)> log;
    // Told of each step of the swap, from 1, before it is taken: the journal written, each
    // target staged, each rename, the old files let go, the journal removed, the update files
    // removed, the program started (the tests' build can stop or hold there).
    std::function<void(int step)> step;
    // Told of each step of handling the journal an earlier run left (SwapJournal::handle).
    std::function<void(int step)> handlerStep;
    // Runs between the check of the targets and the first write (a test swaps a folder there).
    std::function<void()> beforeWrite;
};
// Appends a dated line to the operation log in the folder.
void appendToLog(const QString& programDir, const QString& text);
// Starts the program detached, without arguments, in the given folder.
bool startDetached(const QString& program, const QString& workingDir, QString* error);

class Run {
public:
    // programDir: the updater's own folder. key: the maker's public key.
    Run(const QString& programDir, const Minisign& key, Clock& clock, Hooks hooks);

    // The whole updater: pause, read, verify, install, clean up, start. False when it failed
    // (the failure has been reported).
    bool Form_Load();

private:
    struct Swap;
    // Form_Load's steps, in order. Each reports its own failure and gives false; the two that may
    // end the run early give its result, nothing when the run goes on.
    // The program folder opened and locked.
    bool takeFolder(EventPump& pump, Swap& s);
    // A swap an earlier run left, finished or undone.
    std::optional<bool> handleEarlierSwap(Swap& s);
    // The description read, its signature checked.
    bool readDescription(Swap& s);
    // Each target one of the program's files, its folder opened.
    bool checkTargets(Swap& s);
    bool checkProgramToStart(Swap& s);
    // Only a newer version goes over the installed one.
    std::optional<bool> checkInstalledVersion(Swap& s);
    // Each payload's signature checked.
    bool verifyPayloads(Swap& s);
    bool writeJournal(Swap& s);
    // Each payload staged beside its target, the old files kept.
    bool stagePayloads(Swap& s);
    // The staged files renamed over the targets, the kept files and the journal removed.
    bool renameOverTargets(Swap& s);
    bool removeUpdateFiles(Swap& s);
    // The update files removed when they are not to install.
    void dropUpdateFiles(const Swap& s);
    // Why a target's folder no longer stands where it was opened; nothing when all do.
    std::optional<QString> movedFolder(const Swap& s);

    bool fail(const QString& description);
    // Lets the folder's lock go and shows what was kept aside on the way: before the program
    // starts or a failure is shown, so that no box holds the lock.
    void release();
    // The swap taken back after a failure part way: its journal says how. Empty, else what
    // could not be taken back, for the failure's text.
    QString undo(const QString& dir);
    // The description's version is installed already: every target holds its payload's file,
    // signed for that version, its place and by the key.
    bool alreadyInstalled(const SwapJournal::Folder& root, const QStringList& relatives,
                          const QStringList& targets, const QString& version);
    bool unknownVersion(const QString& why);
    // Reports the failure unless the verdict passed.
    bool passed(const QString& label, const ReleaseBinding::Verdict& verdict);
    void step(int k);
    // Verifies the program and starts it.
    bool startProgram(const QString& dir, const QString& relative);

    QString programDir_;
    // The program folder's own descriptor, locked while the update's files are worked on.
    SwapJournal::Folder lock_;
    QStringList notices_;
    const Minisign& key_;
    Clock& clock_;
    Hooks hooks_;
};

} // namespace Updater
