#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {
constexpr char kLockName[] = "tessaly-quillon.lock";
}

SingleInstance::SingleInstance(QString lockPath)
    : path_(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultLockPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QLatin1Char('/') + QLatin1String(kLockName);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/tessaly-quillon/") + QLatin1String(kLockName);
}

bool SingleInstance::acquire() {
    error_ = Error::None;
    if (held()) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    auto lock = std::make_unique<QLockFile>(path_);
    // Held for the whole run: never stale while its process lives. A dead owner's lock is
    // removed by tryLock itself (it checks the recorded process).
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        error_ = lock->error() == QLockFile::LockFailedError ? Error::HeldElsewhere : Error::NotWritten;
        return false;
    }
    // It names this process and its host: for the owner's eyes only, as the settings beside it.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    lock_ = std::move(lock);
    return true;
}

bool SingleInstance::held() const {
    return lock_ && lock_->isLocked();
}
