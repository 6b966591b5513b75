/*
 * Checks the text of the system report, the parsers that turn operating system sources into facts,
 * and the menu action that shows the result. Most tests fill a FixtureFacts and a ReportSettings
 * by hand, pass both to SystemReport::build and compare the returned string, line ends included.
 * The parser tests feed SystemFactsParse with literal file contents or a temporary directory tree,
 * so the machine that runs them has no influence on those results. The last test goes the whole
 * way through a TestContext: stored settings, the facts port, the click and the text in the main
 * window.
 */
#include "TestContext.h"
#include "mainwindow/SystemReport.h"
#include "platform/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString kApp = QStringLiteral("TQRev12");
// The ruler that closes a report section, 45 underscores. The expectations below compare it
// character for character, so its length is part of the report's format.
const QString kRule = QString(45, u'_');

// Facts from fixtures, the way the real port turns its sources into them.
struct FixtureFacts : SystemFacts {
    // An empty optional means the facts could not be read. It is the default here and for
    // memoryFacts, so a test that sets neither gets a report without those details.
    std::optional<OsFacts> osFacts;
    QSize screenSize{1024, 768};
    std::optional<MemoryFacts> memoryFacts;
    QList<DriveFacts> driveList;
    // Starts as a list with no entries, which is not the same as an empty optional: the first says
    // there are no dial-up entries, the second that the lookup failed. A test has to call reset()
    // to get the second.
    std::optional<QList<DialUpEntryFacts>> entries = QList<DialUpEntryFacts>();

    std::optional<OsFacts> os() const override { return osFacts; }
    QSize screen() const override { return screenSize; }
    std::optional<MemoryFacts> memory() const override { return memoryFacts; }
    QList<DriveFacts> drives() const override { return driveList; }
    std::optional<QList<DialUpEntryFacts>> dialUpEntries() const override { return entries; }
};

// 6 GiB of memory, 1.5 GiB of it available.
const QByteArray kMemInfo = "MemTotal:        6291456 kB\n"
                            "MemFree:          524288 kB\n"
                            "MemAvailable:    1572864 kB\n"
                            "Buffers:          102400 kB\n";

void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile does not create missing directories when it opens a file, so the parent path has to be
    // made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

MountFacts mount(const QString& device, const QString& point, const QString& fs, qint64 total = 0,
                 qint64 free = 0) {
    MountFacts m;
    m.device = device;
    m.mountPoint = point;
    m.fsType = fs;
    // A mount given without a total counts as one whose space is unknown. The call for /proc
    // leaves both sizes out and gets spaceKnown = false, while /boot with 1600 bytes in total and
    // 0 free is known and full.
    m.spaceKnown = total > 0;
    m.totalBytes = total;
    m.freeBytes = free;
    return m;
}

} // namespace

// Qt Test calls a slot whose name ends in _data before the slot of the same name and runs the
// latter once per row. QFETCH finds a column by its name and type, so both have to match the
// addColumn call.
class TestSystemReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Compares a complete report with a list of lines, so a change to the order, spacing or blank
    // lines of a section shows up here. The facts for the system and the memory go through the
    // real parsers; drives and dial-up entries are filled in directly.
    void wholeReport() {
        FixtureFacts facts;
        // The name comes from the release file and the version from the kernel string:
        // 6.1.0-13-amd64 is expected as version 6.1 and build 0 in the report.
        facts.osFacts = SystemFactsParse::kernelVersion(
            QStringLiteral("6.1.0-13-amd64"),
            SystemFactsParse::osName(
                "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
        // The expected 75% follows from MemAvailable, not MemFree: (6291456 - 1572864) / 6291456 =
        // 0.75. With MemFree it would be about 92%. The byte counts are the kB values times 1024,
        // so 6291456 kB gives 6,442,450,944.
        facts.memoryFacts = SystemFactsParse::memInfo(kMemInfo);
        // No kind is set for this drive, and the report is expected to call it Fixed. Used space
        // is total less free: 40,000,000 KB - 10,000,000 KB = 30,000,000 KB.
        DriveFacts root;
        root.root = QStringLiteral("/");
        root.spaceKnown = true;
        root.totalBytes = 40'000'000'000;
        root.freeBytes = 10'000'000'000;
        DriveFacts stick;
        stick.root = QStringLiteral("/media/stick");
        stick.kind = DriveFacts::Kind::Removable;
        DriveFacts cd;
        cd.root = QStringLiteral("/media/cdrom");
        cd.kind = DriveFacts::Kind::CdRom;
        // The report keeps the order of this list. Sizes are expected for the fixed drive only;
        // the CD-ROM and the removable drive get a single line each.
        facts.driveList = {root, cd, stick};
        // The two numbers end up in the User ID and Password lines. Modem with 5 and 0 is expected
        // as five asterisks and Missing, Spare with 0 and 0 as Missing twice.
        facts.entries =
            QList<DialUpEntryFacts>{{QStringLiteral("Modem"), 5, 0}, {QStringLiteral("Spare"), 0, 0}};
        // conName stays unset, so the dial-up type 1 is expected to read None Selected even though
        // two entries exist.
        ReportSettings s;
        s.timeZoneName = QStringLiteral("Pacific Standard Time");
        s.lastUser = QStringLiteral("buyer1");
        s.autoDialType = QStringLiteral("1");
        s.thousandsSep = QStringLiteral(",");

        // The lines are joined with a carriage return and line feed between them. The two empty
        // strings at the end therefore make the report finish with the ruler, its line end and one
        // blank line.
        const QString expected = QStringList{"****** COMPUTER SYSTEM INFORMATION ******",
                                             "",
                                             "<OPERATING SYSTEM>",
                                             "",
                                             "Operating System: Debian GNU/Linux 12 (bookworm)",
                                             "Window Version: 6.1",
                                             "Build:  0",
                                             kRule,
                                             "",
                                             "<SCREEN RESOLUTION>",
                                             "",
                                             "Horizontal =  1024",
                                             "Vertical =  768",
                                             kRule,
                                             "",
                                             "<SYSTEM MEMORY>",
                                             "",
                                             "Memory In Use:  75%",
                                             "Physical: 6,442,450,944 Bytes",
                                             "Available: 1,610,612,736 Bytes",
                                             kRule,
                                             "",
                                             "<Drives>",
                                             "",
                                             "/ Drive Fixed   -    Total: 40,000,000 KB",
                                             "\t\tFree: 10,000,000 KB",
                                             "\t\tUsed: 30,000,000 KB",
                                             "/media/cdrom CD-ROM",
                                             "/media/stick Removable",
                                             kRule,
                                             "",
                                             "****** TESSALY QUILLON II INFORMATION ******",
                                             "",
                                             "Version: 2.0.0.09",
                                             "Time Zone: Pacific Standard Time",
                                             "Current User: buyer1",
                                             "Connection Type: Dial-Up, Selected: None Selected",
                                             "Available Dial-Up Connections:",
                                             "",
                                             "Modem",
                                             "User ID:*****",
                                             "Password:Missing",
                                             "",
                                             "Spare",
                                             "User ID:Missing",
                                             "Password:Missing",
                                             "",
                                             kRule,
                                             "",
                                             ""}
                                     .join(QStringLiteral("\r\n"));
        QCOMPARE(SystemReport::build(facts, s), expected);
    }

    void connectionTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("conName");
        QTest::addColumn<QString>("line");
        QTest::newRow("0") << "0"
                           << ""
                           << "Connection Type: Internet Explorer\r\n";
        QTest::newRow("1 named") << "1"
                                 << "Modem"
                                 << "Connection Type: Dial-Up, Selected: Modem\r\n";
        // Type 1 is the one type here whose line depends on conName, so it has a row with a name
        // and a row without.
        QTest::newRow("1 none") << "1"
                                << ""
                                << "Connection Type: Dial-Up, Selected: None Selected\r\n";
        QTest::newRow("2") << "2"
                           << ""
                           << "Connection Type: DSL or Cable\r\n";
        QTest::newRow("3") << "3"
                           << ""
                           << "Connection Type: Macro\r\n";
        // Anything else: not even a line end.
        QTest::newRow("7") << "7"
                           << ""
                           << "";
        // The type is matched as text, not as a number: 01 has the value 1 but gets no line, just
        // like the unknown type 7.
        QTest::newRow("01") << "01"
                            << ""
                            << "";
    }
    void connectionTypes() {
        QFETCH(QString, type);
        QFETCH(QString, conName);
        QFETCH(QString, line);
        FixtureFacts facts;
        ReportSettings s;
        s.lastUser = QStringLiteral("u");
        s.autoDialType = type;
        s.conName = conName;
        const QString report = SystemReport::build(facts, s);
        // The expected line stands between its two neighbours in one unbroken string. For an
        // unknown type it is empty, so the check passes only if the neighbours touch, with no
        // blank line left between them.
        QVERIFY(report.contains(QStringLiteral("Current User: u\r\n") + line +
                                QStringLiteral("Available Dial-Up Connections:\r\n\r\n") + kRule));
    }

    void kilobytesRoundHalfAwayFromZero_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("kb");
        // A kilobyte is 1000 bytes here, not 1024: 1600 bytes are 1.6 and round to 2, and
        // 40'000'000'000 bytes are exactly 40'000'000.
        QTest::newRow("1,600") << qint64(1600) << qint64(2);
        QTest::newRow("2,500") << qint64(2500) << qint64(3);
        QTest::newRow("1,499") << qint64(1499) << qint64(1);
        QTest::newRow("0") << qint64(0) << qint64(0);
        // Halves move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. Adding a
        // half and rounding down would give -2 for this row.
        QTest::newRow("-2,500") << qint64(-2500) << qint64(-3);
        QTest::newRow("40 GB") << qint64(40'000'000'000) << qint64(40'000'000);
    }
    void kilobytesRoundHalfAwayFromZero() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, kb);
        QCOMPARE(SystemReport::kilobytes(bytes), kb);
    }

    void thousandsSeparators_data() {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "," << qint64(40'000'000'000) << "40,000,000,000";
        QTest::newRow("de") << "." << qint64(40'000'000'000) << "40.000.000.000";
        // Up to three digits there is nothing to group, so no separator may appear, neither here
        // nor for zero.
        QTest::newRow("small") << "," << qint64(999) << "999";
        QTest::newRow("zero") << "," << qint64(0) << "0";
        // The larger values do not fit in 32 bits as signed numbers, so these rows also show that
        // the digits are taken from the full 64-bit value.
        QTest::newRow("3 GiB") << "," << qint64(3'221'225'472) << "3,221,225,472";
    }
    void thousandsSeparators() {
        QFETCH(QString, sep);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(SystemReport::groupDigits(value, sep), text);
    }

    void driveLinesUnderAGermanSeparator() {
        FixtureFacts facts;
        DriveFacts small;
        small.root = QStringLiteral("/boot");
        small.spaceKnown = true;
        // 1600 bytes round up to 2 KB, and with nothing free the used figure is the same 2 KB.
        small.totalBytes = 1600;
        small.freeBytes = 0;
        // Only the root is set. Such a drive still gets its three size lines, each with 0 KB,
        // instead of being left out.
        DriveFacts unknown;
        unknown.root = QStringLiteral("/srv");
        facts.driveList = {small, unknown};
        ReportSettings s;
        s.thousandsSep = QStringLiteral(".");
        const QString report = SystemReport::build(facts, s);
        QVERIFY(report.contains(
            QStringLiteral("/boot Drive Fixed   -    Total: 2 KB\r\n\t\tFree: 0 KB\r\n\t\tUsed: 2 KB\r\n")));
        QVERIFY(report.contains(
            QStringLiteral("/srv Drive Fixed   -    Total: 0 KB\r\n\t\tFree: 0 KB\r\n\t\tUsed: 0 KB\r\n")));
    }

    void memoryAbove4GiBIsNotCapped() {
        // 67108864 kB are 64 GiB, well past what 32 bits can count in bytes. Half of it is
        // available, hence a load of 50 percent.
        const auto m = SystemFactsParse::memInfo("MemTotal: 67108864 kB\nMemAvailable: 33554432 kB\n");
        QVERIFY(m);
        QCOMPARE(m->totalBytes, qint64(68'719'476'736));
        QCOMPARE(m->availableBytes, qint64(34'359'738'368));
        QCOMPARE(m->loadPercent, qint64(50));
        // Without a total there is no load to work out, and the parser returns an empty optional
        // instead of zeros.
        QVERIFY(!SystemFactsParse::memInfo("MemFree: 12 kB\n"));
    }

    void failuresLeaveTheirSectionOut() {
        FixtureFacts facts; // no version, no memory, no drives
        // From an empty list to no list at all, which is how the port reports that the entries
        // could not be read.
        facts.entries.reset();
        const QString report = SystemReport::build(facts, ReportSettings());
        // The error line takes the place of the whole operating system section, its ruler
        // included: the screen section follows on the very next line.
        QVERIFY(report.startsWith(QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******\r\n\r\nError "
                                                 "Getting Version Information\r\n<SCREEN RESOLUTION>")));
        QVERIFY(!report.contains(QStringLiteral("<SYSTEM MEMORY>")));
        QVERIFY(!report.contains(QStringLiteral("INTERNET EXPLORER")));
        // Having no drives is not a failure. The heading stays and the ruler follows directly
        // after the blank line.
        QVERIFY(report.contains(QStringLiteral("<Drives>\r\n\r\n") + kRule));
        // An unreadable entry list ends the report just as an empty one does, with the heading and
        // the ruler but no error text.
        QVERIFY(
            report.endsWith(QStringLiteral("Available Dial-Up Connections:\r\n\r\n") + kRule + "\r\n\r\n"));
    }

    void mountsBecomeDrives() {
        // Stands in for the system's block device tree. A partition is a directory inside its
        // disk, and only the disk holds the removable file, so sdb1 has to be traced to sdb to be
        // known as removable. QTemporaryDir deletes the tree when the test ends.
        QTemporaryDir sys;
        writeFile(sys.path() + QStringLiteral("/block/sda/removable"), "0\n");
        QVERIFY(QDir().mkpath(sys.path() + QStringLiteral("/block/sda/sda1")));
        writeFile(sys.path() + QStringLiteral("/block/sdb/removable"), "1\n");
        QVERIFY(QDir().mkpath(sys.path() + QStringLiteral("/block/sdb/sdb1")));
        writeFile(sys.path() + QStringLiteral("/block/sr0/removable"), "1\n");
        const QList<MountFacts> mounts = {
            mount("/dev/sda1", "/", "ext4", 40'000'000'000, 10'000'000'000),
            mount("proc", "/proc", "proc"),
            mount("tmpfs", "/run", "tmpfs", 1000, 1000),
            mount("server:/export", "/net/home", "nfs4", 5000, 100),
            mount("//nas/share", "/mnt/nas", "cifs", 5000, 100),
            mount("/dev/sdb1", "/media/stick", "vfat", 8000, 100),
            mount("/dev/sr0", "/media/cdrom", "iso9660"),
            mount("/dev/loop3", "/media/image", "udf"),
            mount("/dev/sda2", "/boot", "ext4", 1600, 0),
        };
        // Nine mounts go in and five drives come out: proc, tmpfs and the two network file systems
        // are dropped. The result is ordered by mount point, so /boot comes second although it was
        // passed last.
        const QList<DriveFacts> d = SystemFactsParse::drives(mounts, sys.path());
        QStringList got;
        for (const DriveFacts& x : d)
            got << x.root + u' ' + QString::number(int(x.kind));
        // The numbers are the values of DriveFacts::Kind: 0 is removable, 1 fixed and 2 CD-ROM.
        // The disc in sr0 is expected as 2 although its removable file says 1, and the udf image
        // on a loop device counts as a CD-ROM too. sda2 has no directory in the tree and still
        // comes out as fixed.
        QCOMPARE(got, (QStringList{"/ 1", "/boot 1", "/media/cdrom 2", "/media/image 2", "/media/stick 0"}));
        QCOMPARE(d.at(0).totalBytes, qint64(40'000'000'000));
        QCOMPARE(d.at(0).freeBytes, qint64(10'000'000'000));
    }

    void osNames_data() {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("name");
        // PRETTY_NAME wins even when NAME stands before it, and single quotes are stripped like
        // double ones.
        QTest::newRow("pretty") << QByteArray("NAME=Debian\nPRETTY_NAME='Debian 12'\n") << "Debian 12";
        QTest::newRow("name only") << QByteArray("NAME=\"Arch Linux\"\n") << "Arch Linux";
        // With no release data at all the name falls back to a fixed word, so the result is not
        // empty.
        QTest::newRow("none") << QByteArray() << "Linux";
    }
    void osNames() {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, name);
        QCOMPARE(SystemFactsParse::osName(osRelease), name);
    }

    void theReportReplacesTheBoxOverTheGrid() {
        TestContext t;
        FixtureFacts facts;
        // The port is a plain pointer, so facts has to stay alive through both clicks below.
        t.ctx.ports.systemFacts = &facts;
        t.ctx.items.TimeZoneName = QStringLiteral("UTC");
        t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("LastUser"),
                            QStringLiteral("first"));
        // Puts other text in the box first, so that the checks below can tell whether the report
        // replaces it or is added to it.
        t.mainWindow.showOpLog(QStringLiteral("the operation log"));
        MnuSubSystemInfo_Click(t.ctx);
        QCOMPARE(t.status.text(), QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
        QVERIFY(t.mainWindow.opLogVisible());
        QVERIFY(
            t.mainWindow.opLogText.startsWith(QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******")));
        QVERIFY(t.mainWindow.opLogText.contains(QStringLiteral("Current User: first\r\n")));
        // No AutoDialType stored: 0.
        QVERIFY(t.mainWindow.opLogText.contains(QStringLiteral("Connection Type: Internet Explorer\r\n")));

        // The setting changes between two clicks while the box is still open. The second report
        // has to show the new user, which proves that the stored value is read again on each
        // click.
        t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("LastUser"),
                            QStringLiteral("second"));
        MnuSubSystemInfo_Click(t.ctx);
        // Exactly one heading means that the second report replaced the first instead of following
        // it.
        QCOMPARE(t.mainWindow.opLogText.count(QStringLiteral("COMPUTER SYSTEM INFORMATION")), 1);
        QVERIFY(t.mainWindow.opLogText.contains(QStringLiteral("Current User: second\r\n")));
        QVERIFY(!t.mainWindow.opLogText.contains(QStringLiteral("the operation log")));
    }
};

// Runs the tests under a QCoreApplication, so no test in this program may create a real widget.
QTEST_GUILESS_MAIN(TestSystemReport)
#include "tst_systemreport.moc"
