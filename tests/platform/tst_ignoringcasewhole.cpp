// The search taking its needle as a whole finds what the search by one character finds, and what
// QString's own finds, on generated texts dense in the needles' letters and in the characters
// that fold to ASCII letters from beyond ASCII.
#include "platform/IgnoringCase.h"

#include <QRandomGenerator>
#include <QTest>

// The rows go through indexOfWhole alone. The generated test sends the same inputs through indexOf
// as well, so a disagreement between the two ways of searching shows up as a failure of one of
// them.
class TestIgnoringCaseWhole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsAsQStringFinds_data();
    void findsAsQStringFinds();
    void generatedTextsAsQString();
};

void TestIgnoringCaseWhole::findsAsQStringFinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("from");
    QTest::newRow("word") << "the PassWord value"
                          << "password" << 0;
    // Starting at 1 rules out the word at 0, so the match is the second one, at 9.
    QTest::newRow("after a start") << "password password"
                                   << "PASSWORD" << 1;
    QTest::newRow("first letters over and over") << "ppppppppppppppassworpasswordp"
                                                 << "password" << 0;
    QTest::newRow("late letters over and over") << "class=error class=errorpassword"
                                                << "password" << 0;
    // The needle's last letters occur several times before the needle does; skipping ahead on them
    // must not pass over the match at 10.
    QTest::newRow("its own end over and over") << "wordwordrdpasswordrd"
                                               << "password" << 0;
    QTest::newRow("long s") << QString::fromUtf16(u"pa\u017F\u017Fword") << "password" << 0;
    QTest::newRow("long s as the last") << QString::fromUtf16(u"xxpa\u017F") << "pas" << 0;
    QTest::newRow("kelvin sign") << QString::fromUtf16(u"the \u212Aey") << "key" << 0;
    QTest::newRow("no letter") << "a=b ="
                               << "=" << 2;
    QTest::newRow("beyond ASCII in the text") << QString::fromUtf16(u"\u00e9value\u00c9") << "VALUE" << 0;
    QTest::newRow("at the end") << "xxvalue"
                                << "value" << 0;
    // The text ends one letter before the needle would, so the comparison has to stop there and
    // report no match.
    QTest::newRow("cut at the end") << "xxvalu"
                                    << "value" << 0;
    QTest::newRow("empty needle") << "abc"
                                  << "" << 2;
    QTest::newRow("needle longer") << "ab"
                                   << "abc" << 0;
    QTest::newRow("from past the end") << "abc"
                                       << "c" << 5;
    QTest::newRow("from before the start") << "abcabc"
                                           << "BC" << -2;
    // The start 1 falls between the two halves of a surrogate pair; the x at 2 is still found.
    QTest::newRow("surrogates") << QString::fromUtf16(u"\U00010400x\U00010428X") << "x" << 1;
}

void TestIgnoringCaseWhole::findsAsQStringFinds() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, from);
    // The needles of these rows all fit Latin-1, so the conversion loses nothing. The array must
    // outlive the QLatin1String that points into it.
    const QByteArray latin1 = needle.toLatin1();
    QCOMPARE(IgnoringCase::indexOfWhole(text, QLatin1String(latin1), from),
             text.indexOf(needle, from, Qt::CaseInsensitive));
}

void TestIgnoringCaseWhole::generatedTextsAsQString() {
    const char16_t alphabet[] = u"pPaAsSwWoOrRdDkK= \u212A\u017F\u00e9";
    const char* needles[] = {"password", "pass", "ss", "sword", "p",  "wo",
                             "drow",     "sws",  "k=", "=",     "dr", "wood"};
    // The seed is fixed, so each run sees the same 5000 texts and a failure repeats.
    QRandomGenerator random(11);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        // Lengths go from 0 to 39, so some texts are empty or shorter than the needle.
        const int n = int(random.bounded(40));
        for (int k = 0; k < n; ++k)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        for (const char* needle : needles) {
            // Starts go from -1, the last character, to n, the end of the text.
            const int from = int(random.bounded(n + 2)) - 1;
            const qsizetype expected = text.indexOf(QLatin1String(needle), from, Qt::CaseInsensitive);
            QVERIFY2(IgnoringCase::indexOfWhole(text, QLatin1String(needle), from) == expected,
                     qPrintable(text + u'|' + QLatin1String(needle)));
            QVERIFY2(IgnoringCase::indexOf(text, QLatin1String(needle), from) == expected,
                     qPrintable(text + u'|' + QLatin1String(needle)));
        }
    }
}

QTEST_GUILESS_MAIN(TestIgnoringCaseWhole)
#include "tst_ignoringcasewhole.moc"
