#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// What the system report tells about the computer. The real port reads Linux's own sources;
// tests give fixtures.
struct OsFacts {
    QString name; // the distribution's name, as os-release gives it
    int major = 0;
    int minor = 0;
    qint64 build = 0;
};

// Memory in bytes, 64 bits wide: machines have more than 4 GiB.
struct MemoryFacts {
    qint64 loadPercent = 0;
    qint64 totalBytes = 0;
    qint64 availableBytes = 0;
};

struct DriveFacts {
    enum class Kind { Removable, Fixed, CdRom };
    QString root; // the mount point
    Kind kind = Kind::Fixed;
    bool spaceKnown = false;
    qint64 totalBytes = 0;
    qint64 freeBytes = 0; // every free byte, not only those an ordinary user may take
};

// A dial-up entry of the system, with only the lengths of its stored user name and password:
// the report never shows them.
struct DialUpEntryFacts {
    QString name;
    int userLength = 0;
    int passwordLength = 0;
};

// A mounted volume as the system lists it, before it is sorted into drive kinds.
struct MountFacts {
    QString device; // "/dev/sda1"; anything else is no block device
    QString mountPoint;
    QString fsType;
    bool spaceKnown = false;
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
};

class SystemFacts {
public:
    virtual ~SystemFacts() = default;
    // Nothing when the version cannot be read.
    virtual std::optional<OsFacts> os() const = 0;
    // The primary screen in pixels.
    virtual QSize screen() const = 0;
    virtual std::optional<MemoryFacts> memory() const = 0;
    virtual QList<DriveFacts> drives() const = 0;
    // Nothing when the entries cannot be listed.
    virtual std::optional<QList<DialUpEntryFacts>> dialUpEntries() const = 0;
};

namespace SystemFactsParse {
// The text of /etc/os-release: PRETTY_NAME, else NAME, else "Linux".
QString osName(const QByteArray& osRelease);
// A kernel release such as "6.1.0-13-amd64": major 6, minor 1, build 0.
OsFacts kernelVersion(const QString& release, const QString& name);
// The text of /proc/meminfo: MemTotal and MemAvailable (kB), and the load in whole percent.
std::optional<MemoryFacts> memInfo(const QByteArray& text);
// The drives among the mounts: block devices without pseudo or network file systems, sorted by
// mount point; removable as sysfs says (sysfsRoot holds "block/<disk>/removable"), CD-ROM for
// iso9660/udf or an sr device.
QList<DriveFacts> drives(const QList<MountFacts>& mounts, const QString& sysfsRoot);
} // namespace SystemFactsParse
