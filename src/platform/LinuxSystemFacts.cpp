/*
 * Gathers raw facts from Qt, /proc and the os-release files and leaves their interpretation to
 * SystemFactsParse. The screen size and dial-up entries come from callbacks that the owner
 * supplies, and nothing is cached here.
 */
#include "platform/LinuxSystemFacts.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

LinuxSystemFacts::LinuxSystemFacts(ScreenSource screen) : screen_(std::move(screen)) {}

std::optional<OsFacts> LinuxSystemFacts::os() const {
    const QString release = QSysInfo::kernelVersion();
    if (release.isEmpty()) return std::nullopt;
    QByteArray osRelease = readAll(QStringLiteral("/etc/os-release"));
    // The os-release standard names /usr/lib as the fallback for the file in /etc.
    if (osRelease.isEmpty()) osRelease = readAll(QStringLiteral("/usr/lib/os-release"));
    return SystemFactsParse::kernelVersion(release, SystemFactsParse::osName(osRelease));
}

QSize LinuxSystemFacts::screen() const {
    // Calling an empty std::function throws, so without a source the answer is an invalid QSize.
    return screen_ ? screen_() : QSize();
}

std::optional<MemoryFacts> LinuxSystemFacts::memory() const {
    return SystemFactsParse::memInfo(readAll(QStringLiteral("/proc/meminfo")));
}

QList<DriveFacts> LinuxSystemFacts::drives() const {
    QList<MountFacts> mounts;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid()) continue;
        MountFacts m;
        // /dev/mapper/... and /dev/disk/by-... are links to the kernel's own name.
        const QString device = QString::fromLocal8Bit(v.device());
        // A link such as /dev/mapper/root may become /dev/dm-0. The result is empty when no such
        // path exists, as for "tmpfs", and the name then stays as mounted.
        const QString canonical = QFileInfo(device).canonicalFilePath();
        m.device = canonical.isEmpty() ? device : canonical;
        m.mountPoint = v.rootPath();
        m.fsType = QString::fromLatin1(v.fileSystemType());
        // QStorageInfo gives -1 for an unknown size; spaceKnown keeps the zeros stored then from
        // passing for a full drive.
        m.spaceKnown = v.isReady() && v.bytesTotal() >= 0;
        m.totalBytes = m.spaceKnown ? v.bytesTotal() : 0;
        m.freeBytes = m.spaceKnown ? v.bytesFree() : 0;
        mounts << m;
    }
    return SystemFactsParse::drives(mounts, QStringLiteral("/sys"));
}

std::optional<QList<DialUpEntryFacts>> LinuxSystemFacts::dialUpEntries() const {
    // Without a source the list is empty but present; nothing at all can come only from the
    // source.
    if (dialUp_) return dialUp_();
    return QList<DialUpEntryFacts>();
}
