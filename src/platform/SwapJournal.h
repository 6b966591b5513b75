#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// An update's swap, recorded before its first staged file so that whoever finds it (the next
// Swapstep or the next start of the program) can finish it or put every old file back.
// Everything is reached through folder handles opened without following links: a link
// anywhere on the way stops the work before anything is changed.
namespace SwapJournal {

inline const QString kFileName = QStringLiteral("Swapstep.journal");
// The staged and kept files beside each target: this prefix and six letters or digits.
inline const QString kTempPrefix = QStringLiteral(".swapstep-");
// A journal that cannot be handled is kept as kFileName, this mark and a UTC stamp.
inline const QString kAsideMark = QStringLiteral(".set-aside-");
// The form written: 1 had no hashes of the old files.
inline constexpr int kFormat = 2;

// An open folder, closed with the object.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    Folder(Folder&& other) noexcept : fd_(other.release()) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The program folder itself, not followed when it is a link.
Folder openProgramFolder(const QString& canonicalDir, QString* error);

// Swapstep and the program's start never work on the update's files at once: whoever does holds
// this lock, flock on the program folder's own descriptor (so no file is left behind), until
// it closes the descriptor or lets go. False when another descriptor holds it.
bool tryLock(const Folder& programFolder);
void unlock(const Folder& programFolder);
// The folder of a relative file ("Help/x.htm" gives Help), each part opened below the one
// before without following a link. Nothing, with the reason naming the link or the missing
// folder, otherwise.
std::optional<Folder> openFolderOf(const Folder& root, const QString& relative, QString* error);
// Whether the folder is still at its place under root (a folder moved or swapped for a link
// after it was opened is not).
bool stillInPlace(const Folder& root, const QString& relative, const Folder& folder);

// The BLAKE2b-512 of a plain file in the folder, not followed when it is a link; nothing for
// anything else (a pipe is never waited on).
std::optional<QByteArray> hashAt(const Folder& folder, const QString& name);
// What tells one update's files from another's: the hash of "UpdateData.dat" followed by its
// signature, which names the version.
std::optional<QByteArray> descriptionHash(const Folder& root);
// A name beside the others that no file has and taken does not hold: kTempPrefix and six
// random characters. Nothing, with the reason, when none is found.
std::optional<QString> freeTempName(const Folder& folder, const QSet<QString>& taken, QString* error);
// The file of that name made, never over another; its descriptor, else -1 and errno.
int createAt(const Folder& folder, const QString& name, unsigned mode);

// One target of the swap; names are those in the target's folder.
struct Entry {
    QString target;     // relative to the program folder, "/" between parts
    QString newFile;    // the staged new file
    QByteArray newHash; // its BLAKE2b-512
    QString keptFile;   // a second name of the old file; empty: the target is new
    QString newSignature;
    QByteArray signatureHash;
    QString keptSignature;
    // The old file's and its signature's BLAKE2b-512, empty where there was none (form 1 has none).
    QByteArray oldHash;
    QByteArray oldSignatureHash;
};

struct Journal {
    int format = kFormat;
    QString program;            // the program to start, relative
    QByteArray descriptionHash; // descriptionHash(): the update files go with the swap finished
    int updateFiles = 0;        // the payload count
    QList<Entry> entries;
};

QByteArray encode(const Journal& journal);
// Nothing, with the reason, for a text that is not a journal, or names a file outside the
// folders the swap uses.
std::optional<Journal> decode(const QByteArray& text, QString* error);

// The whole journal, through WholeFile, synced.
bool write(const QString& canonicalDir, const Journal& journal, QString* error);

// What a found journal became.
struct Handled {
    // SetAside: the journal was no plain file of its size, or a target holds neither its old nor
    // its new file with no copy left; it is kept aside (kAsideMark) and the text, for the log and
    // a box, says why. An update that brings such a target installs over it.
    enum Outcome { None, Finished, PutBack, SetAside, Failed } outcome = None;
    // For the log; empty when there was no journal.
    QString text;
    QString program; // for Finished: the program the swap was to start
    // The temporaries a journal still needs (it could not be handled): "Help/.swapstep-ab12cd".
    QStringList spared;
    bool spareAll = false; // the journal could not be read
    // The main program, "Tesquil_120", was replaced here: a process started from the file before
    // runs other code than the file now holds.
    bool programReplaced = false;
};
// Finishes the swap when every new file is whole (staged, or already in place), else puts every
// old file back; then removes the journal. Synced before it returns. Each file is decided by
// what the disk holds, by hash, so a handler stopped at any step and run again ends the same.
// The journal goes only once the folder holds the whole old or the whole new set. step is told
// of each step before it is taken, from 1 (the tests' build can stop there).
Handled handle(const QString& canonicalDir, const std::function<void(int step)>& step = {});

// Whether a relative path ("/" between parts) is one of the program's own files an update may
// replace: Tesquil_120, HNUninstall, Swapstep, or a file under Help/ or Sounds/; never a
// signature file, whose name the installed version is read from, nor one named like the
// update's own temporaries (kTempPrefix, the whole-file writer's), which a start removes.
bool isProgramFile(const QString& relative);

// The names of the update files the main program leaves and the updater it may fetch:
// "UpdateData.dat", "UpdateFile<i>.dat" and their signatures, "Swapstep" and its signature.
bool isUpdateFileName(const QString& name);

// Removes the program's own update temporaries, by name and nothing else: the whole-file
// writer's temporaries of the update files and the journal (older than olderThanUtcMs, by default
// this process's start), and the kTempPrefix files
// in the program folder, Help/ and Sounds/, except those spared. How many were removed.
int removeTemporaries(const QString& canonicalDir, const Handled& handled, qint64 olderThanUtcMs = -1);

} // namespace SwapJournal
