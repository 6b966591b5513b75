#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// A fault that makes writes of one file fail, in place for the life of the object:
// - "full": the disk holds only freeBytes more of any file (RLIMIT_FSIZE, with SIGXFSZ
//   ignored, so a write past it fails with EFBIG as one on a full disk fails with ENOSPC);
// - "folder": a folder (holding a file) in the file's place;
// - "read-only": the file's folder cannot be written; for root, who passes over file modes, this
//   thread gives up the capabilities that let it, until the fault ends.
class WriteFault {
public:
    WriteFault(const QString& kind, const QString& path, qint64 freeBytes = 0)
        : kind_(kind), path_(path), folder_(QFileInfo(path).absolutePath()) {
        if (kind == QLatin1String("full")) {
            ::getrlimit(RLIMIT_FSIZE, &limit_);
            rlimit small = limit_;
            small.rlim_cur = rlim_t(freeBytes);
            handler_ = std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &small);
        } else if (kind == QLatin1String("folder")) {
            QFile::remove(path);
            QDir().mkpath(path);
            QFile inside(path + QStringLiteral("/inside.txt"));
            if (inside.open(QIODevice::WriteOnly)) inside.write("kept\n");
        } else if (kind == QLatin1String("read-only")) {
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
            if (::geteuid() == 0) lowerCapabilities();
        }
    }
    ~WriteFault() { end(); }
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;

    void end() {
        if (ended_) return;
        ended_ = true;
        if (kind_ == QLatin1String("full")) {
            ::setrlimit(RLIMIT_FSIZE, &limit_);
            std::signal(SIGXFSZ, handler_);
        } else if (kind_ == QLatin1String("folder")) {
            QDir(path_).removeRecursively();
        } else if (kind_ == QLatin1String("read-only")) {
            if (lowered_) ::syscall(SYS_capset, &header_, saved_);
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The fault binds: false only for a read-only folder this user could still write in.
    bool binds() const {
        if (kind_ != QLatin1String("read-only")) return true;
        const QByteArray probe = QFile::encodeName(folder_ + QStringLiteral("/.fault-probe"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    void lowerCapabilities() {
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }

    QString kind_, path_, folder_;
    rlimit limit_{};
    void (*handler_)(int) = nullptr;
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
    bool ended_ = false;
};
