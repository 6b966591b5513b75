// The download window's memory over a 512 MB payload: it goes to its file as it arrives, hashed
// on the way, so the window needs no more than 64 MB above its idle memory. The local site runs
// as a process of its own, so that only the window's memory is this process's.
#include "Sanitizers.h"
#include "UpdateFixture.h"
#include "platform/Minisign.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "update/DownLoader.h"

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <unistd.h>

class TestDownloadMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payloadOf512MbInBoundedMemory();
};

namespace {
// A figure of /proc/self/status in KB ("VmRSS", "VmHWM").
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

void TestDownloadMemory::payloadOf512MbInBoundedMemory() {
    UpdateFixture f;
    f.installUpdater();
    // The payload, sparse, signed by its hash for its target.
    constexpr qint64 kSize = DownLoader::kPayloadCap;
    const QString name = QStringLiteral("big.bin");
    const QString path = f.folder.filePath(name);
    QVERIFY(f.write(path, "start"));
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), kSize), 0);
    const std::optional<QByteArray> hash = Minisign::hashFile(path);
    QVERIFY(hash);
    QVERIFY(
        f.write(path + QStringLiteral(".minisig"),
                f.signer.signPrehashed(*hash, "file:" + name.toUtf8() + "\tversion:" + f.version.toUtf8())));
    f.loaded(f.version, f.description({name}));

    QProcess site;
    site.start(QStringLiteral(TQ_MOCKSITE_BIN), {QStringLiteral("--updates"), f.folder.path()});
    QVERIFY(site.waitForStarted());
    QVERIFY(site.waitForReadyRead(30'000));
    const QString address = QString::fromUtf8(site.readLine().trimmed());
    QVERIFY2(address.startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(address));
    SiteHosts::setAddress(f.ctx(), SiteHost::UpdateServer, address);

    // Half a gigabyte takes its time on a busy machine; silence still ends it.
    ExchangeLimits limits = f.ls.session.limits();
    limits.transferTimeoutMs = 20'000;
    limits.exchangeLimitMs = 240'000;
    f.ls.session.setLimits(limits);

    DownLoader loader(f.ctx());
    // A failure waits for Cancel: the user gives it.
    QStringList failures;
    QObject::connect(&f.ls.t.status, &StatusLine::changed, &loader, [&](const QString& text) {
        if (text != QLatin1String("Update Error! Update Cancelled!")) return;
        failures << text;
        QTimer::singleShot(0, &loader, [&] { loader.CancelDL_Click(); });
    });
    loader.Form_Load();
    const long idle = statusKb("VmRSS:");
    // The peak from here on.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    clear.close();
    loader.Update_Click();
    const long peak = statusKb("VmHWM:");
    site.kill();
    site.waitForFinished();

    QCOMPARE(failures, QStringList());
    QCOMPARE(f.ls.t.dialogs.messages.size(), 0);
    QCOMPARE(QFileInfo(f.programFile(QStringLiteral("UpdateFile0.dat"))).size(), kSize);
    QVERIFY(f.ctx().main.ProgramEnded);
    QVERIFY(idle > 0);
    if (kResidentMemoryTells)
        QVERIFY2(peak - idle <= 64 * 1024,
                 qPrintable(QStringLiteral("peak %1 KB, idle %2 KB").arg(peak).arg(idle)));
}

QTEST_GUILESS_MAIN(TestDownloadMemory)
#include "tst_downloadmemory.moc"
