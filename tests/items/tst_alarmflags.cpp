/*
 * Checks how a stored alarm word is decoded into the bidding state. The word is a decimal number
 * whose high byte holds the minutes and whose low bits 1, 2 and 4 are the bid-count, high-bid and
 * end-alarm flags, so 1287 = 5 * 256 + 7 is 5 minutes with all three. A word without any of these
 * bits is reported as false unless another low bit is set.
 */
#include "TestContext.h"
#include "items/AlarmWord.h"

#include <QTest>

class TestAlarmFlags : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void laterWordClearsEarlierFlags();
};

void TestAlarmFlags::decode_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("minutes"); // the value before decoding is 33
    QTest::addColumn<bool>("bidCount");
    QTest::addColumn<bool>("highBid");
    QTest::addColumn<bool>("endAlarm");
    QTest::newRow("5 min, all three") << "1287" << true << 5 << true << true << true;
    QTest::newRow("60 min, end alarm")
        << QString::number(60 * 256 + 4) << true << 60 << false << false << true;
    QTest::newRow("60 min, all three") << QString::number(60 * 256 + 7) << true << 60 << true << true << true;
    QTest::newRow("10 min, bid count")
        << QString::number(10 * 256 + 1) << true << 10 << true << false << false;
    QTest::newRow("10 min, high bid")
        << QString::number(10 * 256 + 2) << true << 10 << false << true << false;
    QTest::newRow("unused bit only") << QString::number(5 * 256 + 8) << true << 5 << false << false << false;
    // A rejected word still clears all three flags but leaves the minutes alone. 1280 is 5 * 256 +
    // 0, so its 5 minutes are dropped and 33 stays.
    QTest::newRow("no box ticked") << "1280" << false << 33 << false << false << false;
    QTest::newRow("zero") << "0" << false << 33 << false << false << false;
    QTest::newRow("empty") << "" << false << 33 << false << false << false;
    QTest::newRow("not a number") << "ab" << false << 33 << false << false << false;
    QTest::newRow("beyond 16 bits") << "70000" << false << 33 << false << false << false;
    QTest::newRow("blanks around") << " 1287 " << true << 5 << true << true << true;
}

void TestAlarmFlags::decode() {
    QFETCH(QString, word);
    TestContext t;
    BiddingState& b = t.ctx.bidding;
    // No row's word carries 33 minutes and the flags start true, so an untouched minute value and
    // a cleared flag can both be told from the starting state.
    b.AlarmMinutes = 33;
    b.AlertBidCount = b.AlertHighBid = b.EndAlarmOn = true;
    QTEST(General::GetAlarmFlags(t.ctx, word), "result");
    QTEST(int(b.AlarmMinutes), "minutes");
    QTEST(b.AlertBidCount, "bidCount");
    QTEST(b.AlertHighBid, "highBid");
    QTEST(b.EndAlarmOn, "endAlarm");
}

void TestAlarmFlags::laterWordClearsEarlierFlags() {
    TestContext t;
    QVERIFY(General::GetAlarmFlags(t.ctx, "1287"));
    QVERIFY(General::GetAlarmFlags(t.ctx, QString::number(60 * 256 + 4)));
    const BiddingState& b = t.ctx.bidding;
    QCOMPARE(int(b.AlarmMinutes), 60);
    QVERIFY(!b.AlertBidCount);
    QVERIFY(!b.AlertHighBid);
    QVERIFY(b.EndAlarmOn);
}

QTEST_GUILESS_MAIN(TestAlarmFlags)
#include "tst_alarmflags.moc"
