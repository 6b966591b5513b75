/*
 * Checks that the alarm form packs its settings into one stored number and unpacks them again: the
 * minutes times 256, plus 1, 2 and 4 for the three boxes. One test fills in a loaded form, leaves
 * it through Exit_Click and reads the setting back; the other writes the setting first and looks
 * at what Form_Load shows. Each row gets its own TestContext, so no setting or message carries
 * over from the row before.
 */
#include "ProgramInfo.h"
#include "Settings.h"
#include "TestContext.h"
#include "bidding/AlarmForm.h"

#include <QTest>

namespace {
const QString kApp = QStringLiteral("TQRev12");
const QString kOptions = QStringLiteral("Options");
const QString kKey = QStringLiteral("AlarmValues");
} // namespace

class TestAlarmForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exitChecksAndStores_data();
    void exitChecksAndStores();
    void loadShowsTheStoredWord_data();
    void loadShowsTheStoredWord();
};

void TestAlarmForm::exitChecksAndStores_data() {
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("boxes");      // 1 bid count, 2 high bid, 4 end alarm
    QTest::addColumn<QString>("stored"); // empty: refused with the message
    // 4 and 61 lie just outside the accepted range of 5 to 60; the rows with 5 and 60 below hold
    // its two ends.
    QTest::newRow("4") << "4" << 7 << "";
    QTest::newRow("61") << "61" << 7 << "";
    QTest::newRow("empty") << "" << 7 << "";
    QTest::newRow("letters") << "ab" << 7 << "";
    QTest::newRow("60, all boxes") << "60" << 7 << QString::number(60 * 256 + 7);
    QTest::newRow("5, end alarm") << "5" << 4 << QString::number(5 * 256 + 4);
    // Minutes are kept even when no box is ticked: 10 * 256 + 0 stores 2560.
    QTest::newRow("valid minutes, no box") << "10" << 0 << QString::number(10 * 256);
}

void TestAlarmForm::exitChecksAndStores() {
    QFETCH(QString, minutes);
    QFETCH(int, boxes);
    QFETCH(QString, stored);
    TestContext t;
    Alarm::FormState s = Alarm::Form_Load(t.ctx);
    s.txtTime = minutes;
    s.chkBidCnt = boxes & 1;
    s.chkHighBidAmt = boxes & 2;
    s.chkAlarmOn = boxes & 4;
    const bool closes = Alarm::Exit_Click(t.ctx, s);
    QCOMPARE(closes, !stored.isEmpty());
    // The default "missing" comes back only if nothing was written, so a refused form is shown to
    // leave the setting alone.
    QCOMPARE(ReadSetting(t.ctx, kApp, kOptions, kKey, "missing"),
             stored.isEmpty() ? QStringLiteral("missing") : stored);
    if (stored.isEmpty()) {
        QCOMPARE(t.dialogs.messages.size(), 1);
        const Dialogs::Message& m = t.dialogs.messages.first();
        QCOMPARE(m.text, QStringLiteral("Invalid Alarm Time! Enter 5-60 Minutes"));
        QCOMPARE(m.title, kProgramTitle);
        QCOMPARE(m.buttons, Dialogs::Buttons::Ok);
        QCOMPARE(m.icon, Dialogs::Icon::None);
        QVERIFY(m.systemModal);
    } else {
        QVERIFY(t.dialogs.messages.isEmpty());
        // The next opening shows what was stored.
        const Alarm::FormState again = Alarm::Form_Load(t.ctx);
        QCOMPARE(again.txtTime, minutes);
        QCOMPARE(again.chkBidCnt, bool(boxes & 1));
        QCOMPARE(again.chkHighBidAmt, bool(boxes & 2));
        QCOMPARE(again.chkAlarmOn, bool(boxes & 4));
    }
}

void TestAlarmForm::loadShowsTheStoredWord_data() {
    QTest::addColumn<QString>("word"); // "-": no setting
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("boxes");
    QTest::newRow("missing") << "-"
                             << "5" << 0;
    QTest::newRow("zero") << "0"
                          << "5" << 0;
    // 1287 is 5 * 256 + 7: five minutes with all three boxes.
    QTest::newRow("5 min, all") << "1287"
                                << "5" << 7;
    QTest::newRow("60 min, end alarm") << QString::number(60 * 256 + 4) << "60" << 4;
    QTest::newRow("20 min, high bid") << QString::number(20 * 256 + 2) << "20" << 2;
    QTest::newRow("garbage") << "xyz"
                             << "5" << 0;
    // The whole word is rejected, not cut down: the low 16 bits of 99999 are 34463, which would
    // show 134 minutes and all the boxes.
    QTest::newRow("beyond 16 bits") << "99999"
                                    << "5" << 0;
}

void TestAlarmForm::loadShowsTheStoredWord() {
    QFETCH(QString, word);
    QFETCH(QString, minutes);
    QFETCH(int, boxes);
    TestContext t;
    // Without the write, Form_Load has to supply its own defaults, 5 minutes and no box.
    if (word != QLatin1String("-")) WriteSetting(t.ctx, kApp, kOptions, kKey, word);
    const Alarm::FormState s = Alarm::Form_Load(t.ctx);
    QCOMPARE(s.Caption, QStringLiteral("Tessaly Quillon II Alarm Settings"));
    QCOMPARE(s.txtTime, minutes);
    QCOMPARE(s.chkBidCnt, bool(boxes & 1));
    QCOMPARE(s.chkHighBidAmt, bool(boxes & 2));
    QCOMPARE(s.chkAlarmOn, bool(boxes & 4));
}

QTEST_GUILESS_MAIN(TestAlarmForm)
#include "tst_alarmform.moc"
