#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running program per user: a lock file (mode 0600) held for the life of the process. A lock
// left by a process that died is taken over.
class SingleInstance {
public:
    // lockPath: the lock file; empty takes defaultLockPath().
    explicit SingleInstance(QString lockPath = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (also when it held it already); false when
    // another live process holds it or the lock cannot be written (error() says which).
    bool acquire();
    enum class Error { None, HeldElsewhere, NotWritten };
    Error error() const { return error_; }
    bool held() const;
    const QString& lockPath() const { return path_; }

    // In $XDG_RUNTIME_DIR when it is set, else beside the settings ($XDG_CONFIG_HOME).
    static QString defaultLockPath();

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    Error error_ = Error::None;
};
