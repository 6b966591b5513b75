/*
 * Runs the operation log against a real file in a TestContext and checks the exact bytes it leaves
 * there. The tests open the log, write lines or fill the file beforehand, then compare the file,
 * the viewer text, the status line and the recorded dialogs with texts built here. The helpers
 * below build those texts on their own, so they never pass through the code under test. The log
 * stays open while the file is read back, because writing, viewing and clearing must all work on
 * an open log.
 */
#include "OperationLog.h"
#include "TestContext.h"

#include <QFile>
#include <QTest>

class TestOperationLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesAreDatedAndFlushed_data();
    void linesAreDatedAndFlushed();
    void viewer_data();
    void viewer();
    void viewingTwiceAndWritingAfter();
    void loggingGoesOnAfterAFailedViewing();
    void clearLog_data();
    void clearLog();
};

namespace {

// Comes after "OPERATION LOG - " and the line count when the whole file is shown. kLastHeader
// takes its place once the file is larger than 50000 bytes.
const QString kWholeHeader = QStringLiteral(" ENTRIES - PRESS ESCAPE, SPACE OR RETURN TO EXIT\r\n\r\n");
const QString kLastHeader =
    QStringLiteral(" Entries - Displaying Last 500 - PRESS ESCAPE, SPACE OR RETURN TO EXIT\r\n\r\n");

// The marker keeps a file that cannot be opened apart from an empty one, so a missing file cannot
// pass for a cleared log.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Opened without the Text flag, so the CR LF pairs and the Windows-1252 bytes reach the disk
    // unchanged.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// n lines of exactly `width` bytes each, CR LF included; line i ends with its number.
QStringList numberedLines(int n, int width) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        const QString tail = QStringLiteral(" - line %1").arg(i);
        lines << QString(width - 2 - tail.size(), QLatin1Char('x')) + tail;
    }
    return lines;
}

QByteArray joined(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

QString lastShown(const QStringList& lines, qsizetype count) {
    QString out;
    for (const QString& l : lines.mid(std::max<qsizetype>(0, lines.size() - count)))
        out += l + QStringLiteral("\r\n");
    return out;
}

} // namespace

void TestOperationLog::linesAreDatedAndFlushed_data() {
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QDateTime>("local");
    const QTimeZone berlin("Europe/Berlin");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("UTC, US") << QTimeZone::utc() << us
                             << QDateTime(QDate(2024, 7, 4), QTime(15, 4, 5), Qt::UTC)
                             << QDateTime(QDate(2024, 7, 4), QTime(15, 4, 5), QTimeZone::utc());
    // Berlin is two hours ahead of UTC in summer, so 22:30 on 4 July becomes 00:30 on 5 July: the
    // date in the stamp must change too.
    QTest::newRow("Berlin summer, German")
        << berlin << de << QDateTime(QDate(2024, 7, 4), QTime(22, 30, 0), Qt::UTC)
        << QDateTime(QDate(2024, 7, 5), QTime(0, 30, 0), berlin);
    // In winter the offset is one hour, so 23:00 UTC is exactly 00:00 of the next day. This row is
    // the one that reaches the colon check in the test.
    QTest::newRow("exact local midnight")
        << berlin << us << QDateTime(QDate(2024, 1, 31), QTime(23, 0, 0), Qt::UTC)
        << QDateTime(QDate(2024, 2, 1), QTime(0, 0, 0), berlin);
}

void TestOperationLog::linesAreDatedAndFlushed() {
    QFETCH(QTimeZone, zone);
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, utc);
    QFETCH(QDateTime, local);
    TestContext t(zone, locale);
    t.clock.setUtc(utc);
    OpLog::Open(t.ctx);
    OpLog::Write(t.ctx, QStringLiteral(" - Dialing My ISP - Attempt # 1"));
    OpLog::WriteDetail(t.ctx, QStringLiteral("User bob"));
    OpLog::WriteDetail(t.ctx, QStringLiteral("Item #1234567890"));

    // Read while the log is still open: every line is on disk at once.
    const QString stamp = t.timeLocale.formatGeneralDateTime(local);
    // Only Write puts the stamp in front; both WriteDetail lines stand bare under it.
    QCOMPARE(QString::fromUtf8(readFile(OpLog::FilePath(t.ctx))),
             stamp + QStringLiteral(" - Dialing My ISP - Attempt # 1\r\nUser bob\r\nItem #1234567890\r\n"));
    // At exact midnight the general date format leaves the time out, so the stamp holds a date and
    // no colon.
    if (local.time() == QTime(0, 0)) QVERIFY2(!stamp.contains(QLatin1Char(':')), qPrintable(stamp));
    OpLog::Close(t.ctx);
}

void TestOperationLog::viewer_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("OPERATION LOG - 0") + kWholeHeader;

    // 1000 lines of 50 bytes make 50000, the largest size still shown whole.
    const QStringList thousand = numberedLines(1000, 50);
    QCOMPARE(joined(thousand).size(), 50000);
    QTest::newRow("exactly 50000 bytes, whole")
        << joined(thousand) << QStringLiteral("OPERATION LOG - 1000") + kWholeHeader + joined(thousand);

    // One byte more: a last line without its line end.
    QStringList more = thousand;
    more << QStringLiteral("z");
    QByteArray moreBytes = joined(thousand) + "z";
    QTest::newRow("50001 bytes, last 500 of all counted")
        << moreBytes << QStringLiteral("OPERATION LOG - 1001") + kLastHeader + lastShown(more, 500);

    // 1200 lines of 60 bytes make 72000, so just the end is shown. The four lines added here fall
    // within it, and the empty one counts towards 1204.
    QStringList quoted = numberedLines(1200, 60);
    quoted << QStringLiteral("  \"Dialing \", My ISP, \"Attempt # 1\"") << QStringLiteral("User a,b")
           << QString() << QStringLiteral("Item #12, \"x\"");
    QTest::newRow("commas, quotes, blanks and empty lines whole")
        << joined(quoted) << QStringLiteral("OPERATION LOG - 1204") + kLastHeader + lastShown(quoted, 500);

    // 100 lines of 600 bytes make 60000. The size alone picks the header, so it says 500 although
    // all 100 lines are shown.
    const QStringList fewLong = numberedLines(100, 600);
    QTest::newRow("over 50000 bytes in fewer than 500 lines")
        << joined(fewLong) << QStringLiteral("OPERATION LOG - 100") + kLastHeader + lastShown(fewLong, 500);

    const QStringList many = numberedLines(40000, 20);
    QTest::newRow("more lines than a 16-bit count holds")
        << joined(many) << QStringLiteral("OPERATION LOG - 40000") + kLastHeader + lastShown(many, 500);

    // These bytes are not valid UTF-8, so the viewer must read them as Windows-1252. The empty
    // middle line counts, which gives 3.
    QTest::newRow("an older Windows-1252 log") << QByteArray("Caf\xe9 \x80 5\r\n\r\nend\r\n")
                                               << QStringLiteral("OPERATION LOG - 3") + kWholeHeader +
                                                      QStringLiteral("Caf\u00e9 \u20ac 5\r\n\r\nend\r\n");
}

void TestOperationLog::viewer() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestContext t;
    // Written before Open, so the last check also shows that opening keeps what the file already
    // holds.
    writeFile(OpLog::FilePath(t.ctx), content);
    OpLog::Open(t.ctx);

    const OpLog::Viewer v = OpLog::ViewerText(t.ctx);
    QVERIFY(v.ok);
    QCOMPARE(v.text.size(), expected.size());
    QCOMPARE(v.text, expected);
    QCOMPARE(v.status, QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
    QCOMPARE(t.status.text(), v.status);
    // Viewing must leave the log open for writing and must not change the file.
    QVERIFY(t.ctx.main.OpLogFile && t.ctx.main.OpLogFile->isWritable());
    QCOMPARE(readFile(OpLog::FilePath(t.ctx)), content);
}

void TestOperationLog::viewingTwiceAndWritingAfter() {
    TestContext t;
    OpLog::Open(t.ctx);
    OpLog::Write(t.ctx, QStringLiteral(" - Program Start"));
    const OpLog::Viewer first = OpLog::ViewerText(t.ctx);
    const OpLog::Viewer second = OpLog::ViewerText(t.ctx);
    QCOMPARE(second.text, first.text);

    t.clock.advance(1000);
    OpLog::Write(t.ctx, QStringLiteral(" - Program Ended"));
    const QString ended = t.timeLocale.formatGeneralDateTime(t.timeLocale.toLocal(t.clock.nowUtcMs())) +
                          QStringLiteral(" - Program Ended\r\n");
    const OpLog::Viewer third = OpLog::ViewerText(t.ctx);
    QVERIFY(third.text.startsWith(QStringLiteral("OPERATION LOG - 2 ENTRIES")));
    // The headers differ in their count, so the first view is cut after its first blank line; the
    // 4 steps over that CR LF CR LF. What remains must stand unchanged before the new line.
    QVERIFY(third.text.endsWith(first.text.mid(first.text.indexOf(QStringLiteral("\r\n\r\n")) + 4) + ended));
}

void TestOperationLog::loggingGoesOnAfterAFailedViewing() {
    TestContext t;
    OpLog::Open(t.ctx);
    OpLog::Write(t.ctx, QStringLiteral(" - Program Start"));
    QVERIFY(QFile::remove(OpLog::FilePath(t.ctx))); // gone while open

    const OpLog::Viewer v = OpLog::ViewerText(t.ctx);
    QVERIFY(!v.ok);
    QVERIFY(v.text.isEmpty());
    QVERIFY(!v.status.isEmpty());
    QVERIFY(v.status != QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
    QCOMPARE(t.status.text(), v.status);

    OpLog::WriteDetail(t.ctx, QStringLiteral("Item #42"));
    // Only the new line is there: the earlier one went with the removed file, and the log has
    // begun a new file at the same path.
    QCOMPARE(readFile(OpLog::FilePath(t.ctx)), QByteArray("Item #42\r\n"));
}

void TestOperationLog::clearLog_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("visible");
    QTest::newRow("no, box hidden") << false << false;
    QTest::newRow("no, box visible") << false << true;
    QTest::newRow("yes, box hidden") << true << false;
    QTest::newRow("yes, box visible") << true << true;
}

void TestOperationLog::clearLog() {
    QFETCH(bool, yes);
    QFETCH(bool, visible);
    TestContext t;
    OpLog::Open(t.ctx);
    OpLog::WriteDetail(t.ctx, QStringLiteral("old line"));
    t.status.setText(QStringLiteral("unchanged"));
    // Queued before the call, since ClearLog asks its question and uses the answer before it
    // returns.
    t.dialogs.answers << (yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);

    const std::optional<QString> boxText = OpLog::ClearLog(t.ctx, visible);

    QCOMPARE(t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = t.dialogs.messages.first();
    QCOMPARE(m.text, QStringLiteral("Clear Operation Log?"));
    QCOMPARE(m.title, QStringLiteral("Clear Log"));
    QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    QCOMPARE(m.defaultButton, Dialogs::Answer::No);
    QVERIFY(m.systemModal);

    // After Yes the file must still exist with no content, as a missing one would read as
    // "<unreadable>". After No it keeps its bytes.
    QCOMPARE(readFile(OpLog::FilePath(t.ctx)), yes ? QByteArray() : QByteArray("old line\r\n"));
    // A text for the box comes back just when the log was cleared and the box is visible; the
    // other three rows give no value.
    if (yes && visible)
        QCOMPARE(boxText, std::optional<QString>(QStringLiteral(
                              "OPERATION LOG - PRESS ESC TO EXIT\r\n\r\nLOG CLEARED..........")));
    else
        QVERIFY(!boxText);
    QCOMPARE(t.status.text(), QStringLiteral("unchanged"));

    // The log is open for appending either way.
    OpLog::WriteDetail(t.ctx, QStringLiteral("new line"));
    // Compares the end only, because after No the old line still stands before the new one.
    QVERIFY(readFile(OpLog::FilePath(t.ctx)).endsWith("new line\r\n"));
}

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operationlog.moc"
