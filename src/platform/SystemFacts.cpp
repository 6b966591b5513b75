/*
 * Turns what Linux tells about itself into facts: os-release text into a name, a kernel release
 * into numbers, meminfo text into memory figures and a mount list into sorted drives. The parsers
 * work on their arguments and keep no state between calls, so their order does not matter. Only
 * the drive list reads the disk, to look up the removable flag below the sysfs root it is given.
 */
#include "platform/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// A file that cannot be opened reads as empty, which the callers' comparison with "1" takes as not
// removable.
QByteArray readSmall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

QString unquote(QString v) {
    v = v.trimmed();
    // A lone quote is both first and last character; the length test keeps it from being stripped
    // to nothing.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Whether sysfs marks the device (or the disk a partition belongs to) removable.
bool removable(const QString& deviceName, const QString& sysfsRoot) {
    const QString block = sysfsRoot + QStringLiteral("/block/");
    if (QFile::exists(block + deviceName + QStringLiteral("/removable")))
        return readSmall(block + deviceName + QStringLiteral("/removable")).trimmed() == "1";
    // A partition stands as a folder inside its disk's folder.
    const QStringList disks = QDir(block).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // For sda1 there is no block/sda1, but block/sda/sda1 is a folder, so the flag of sda decides.
    for (const QString& disk : disks)
        if (QFileInfo(block + disk + u'/' + deviceName).isDir())
            return readSmall(block + disk + QStringLiteral("/removable")).trimmed() == "1";
    return false;
}

} // namespace

namespace SystemFactsParse {

QString osName(const QByteArray& osRelease) {
    QString pretty, name;
    for (const QByteArray& raw : osRelease.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("PRETTY_NAME=")))
            pretty = unquote(line.mid(12));
        else if (line.startsWith(QLatin1String("NAME=")))
            name = unquote(line.mid(5));
    }
    if (!pretty.isEmpty()) return pretty;
    if (!name.isEmpty()) return name;
    return QStringLiteral("Linux");
}

OsFacts kernelVersion(const QString& release, const QString& name) {
    OsFacts f;
    f.name = name;
    // "6.8.0-45-generic" gives 6, 8 and 0. With "6.8-rc1" the third group is missing, captures as
    // empty and converts to 0.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(release);
    if (m.hasMatch()) {
        f.major = m.captured(1).toInt();
        f.minor = m.captured(2).toInt();
        f.build = m.captured(3).toLongLong();
    }
    return f;
}

std::optional<MemoryFacts> memInfo(const QByteArray& text) {
    std::optional<qint64> totalKb, availKb;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        bool ok = false;
        const qint64 kb = parts.at(1).toLongLong(&ok);
        if (!ok) continue;
        if (parts.at(0) == "MemTotal:")
            totalKb = kb;
        else if (parts.at(0) == "MemAvailable:")
            availKb = kb;
    }
    // Both lines must be present, and the total above zero because it divides below.
    if (!totalKb || !availKb || *totalKb <= 0) return std::nullopt;
    MemoryFacts m;
    m.totalBytes = *totalKb * 1024;
    // Capped at the total so that the used share cannot fall below zero.
    m.availableBytes = std::min(*availKb, *totalKb) * 1024;
    // Half the total is added to round to the nearest percent: 8192 bytes with 3072 available is
    // 62.5 and gives 63.
    m.loadPercent = ((m.totalBytes - m.availableBytes) * 100 + m.totalBytes / 2) / m.totalBytes;
    return m;
}

QList<DriveFacts> drives(const QList<MountFacts>& mounts, const QString& sysfsRoot) {
    static const QSet<QString> skipped = {
        QStringLiteral("tmpfs"),      QStringLiteral("devtmpfs"), QStringLiteral("proc"),
        QStringLiteral("sysfs"),      QStringLiteral("overlay"),  QStringLiteral("squashfs"),
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),     QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),    QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),       QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),  QStringLiteral("afs"),      QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs2")};
    QList<DriveFacts> out;
    for (const MountFacts& m : mounts) {
        if (!m.device.startsWith(QLatin1String("/dev/")) || skipped.contains(m.fsType)) continue;
        const QString name = m.device.section(u'/', -1);
        DriveFacts d;
        d.root = m.mountPoint;
        d.spaceKnown = m.spaceKnown;
        d.totalBytes = m.totalBytes;
        d.freeBytes = m.freeBytes;
        // File system and device name are tested first, so an optical disc stays CdRom whatever
        // its removable flag says.
        if (m.fsType == QLatin1String("iso9660") || m.fsType == QLatin1String("udf") ||
            name.startsWith(QLatin1String("sr")))
            d.kind = DriveFacts::Kind::CdRom;
        else if (removable(name, sysfsRoot))
            d.kind = DriveFacts::Kind::Removable;
        out << d;
    }
    // Stable, so mounts on the same root keep the order they came in.
    std::stable_sort(out.begin(), out.end(),
                     [](const DriveFacts& a, const DriveFacts& b) { return a.root < b.root; });
    return out;
}

} // namespace SystemFactsParse
