#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

SingleInstance::SingleInstance(QStringList lockPaths) : paths_(std::move(lockPaths)) {
    if (paths_.isEmpty()) paths_ << QString();
}

SingleInstance::~SingleInstance() = default;

QStringList SingleInstance::lockPathsFor(const QString& settingsFolder, const QString& programFolder) {
    QStringList paths{settingsFolder + u'/' + kLockName};
    const QString program = programFolder + u'/' + kLockName;
    if (QFileInfo(program).absoluteFilePath() != QFileInfo(paths.first()).absoluteFilePath())
        paths << program;
    return paths;
}

bool SingleInstance::acquire() {
    error_ = Error::None;
    failedAt_ = 0;
    if (held()) return true;
    locks_.clear();
    for (qsizetype i = 0; i < paths_.size(); ++i) {
        const QString& path = paths_[i];
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto lock = std::make_unique<QLockFile>(path);
        // Held for the whole run: never stale while its process lives. A dead owner's lock is
        // removed by tryLock itself (it checks the recorded process).
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            error_ = lock->error() == QLockFile::LockFailedError ? Error::HeldElsewhere : Error::NotWritten;
            failedAt_ = i;
            locks_.clear();
            return false;
        }
        // It names this process and its host: for the owner's eyes only, as the settings beside it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        locks_.push_back(std::move(lock));
    }
    return true;
}

QString SingleInstance::handOver(const QString& program, const QStringList& arguments) {
    // The same process id goes on: a lock left in place would look held by a live program.
    locks_.clear();
    QList<QByteArray> args{QFile::encodeName(program)};
    for (const QString& arg : arguments)
        args << QFile::encodeName(arg);
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv.front(), argv.data());
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool SingleInstance::held() const {
    if (locks_.size() != size_t(paths_.size())) return false;
    for (const auto& lock : locks_)
        if (!lock->isLocked()) return false;
    return true;
}
