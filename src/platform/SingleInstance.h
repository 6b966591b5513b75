#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLockFile;

// One running program per settings folder and per program folder: a lock file (mode 0600) in
// each, beside the files it protects, held for the life of the process, so two programs on the
// same files are refused whatever their environment. A lock left by a process that died is
// taken over.
class SingleInstance {
public:
    // The lock's name in each folder.
    static inline const QString kLockName = QStringLiteral("tessaly-quillon.lock");

    explicit SingleInstance(QStringList lockPaths);
    explicit SingleInstance(const QString& lockPath) : SingleInstance(QStringList{lockPath}) {}
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The locks of a program on these folders (one when they are the same folder).
    static QStringList lockPathsFor(const QString& settingsFolder, const QString& programFolder);

    // True when this process now holds every lock (also when it held them already); false, and
    // none held, when another live process holds one or one cannot be written (error() says
    // which, lockPath() which lock).
    bool acquire();
    enum class Error { None, HeldElsewhere, NotWritten };
    Error error() const { return error_; }
    bool held() const;
    // Lets every lock go and replaces this process by the program with these arguments, which
    // then takes the locks itself. Returns only when the program could not be started, with the
    // reason; the locks are not held then.
    QString handOver(const QString& program, const QStringList& arguments);
    // The lock that could not be taken, else the first.
    const QString& lockPath() const { return failedAt_ < paths_.size() ? paths_[failedAt_] : paths_.first(); }

private:
    QStringList paths_;
    std::vector<std::unique_ptr<QLockFile>> locks_;
    qsizetype failedAt_ = 0;
    Error error_ = Error::None;
};
