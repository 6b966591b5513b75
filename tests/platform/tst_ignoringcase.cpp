// The searches that ignore case find what QString's own find, on generated texts and markers
// holding the characters that fold to ASCII letters from beyond ASCII.
#include "platform/IgnoringCase.h"

#include <QRandomGenerator>
#include <QTest>

// QString's own case-insensitive search gives the expected value in the first three tests, so a
// row holds only the input and no position written by hand. The stepping test has no such
// reference: it works out its count and last position from the length of the repeated unit.
class TestIgnoringCase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsAsQStringFinds_data();
    void findsAsQStringFinds();
    void generatedTextsAsQString();
    void wholeNeedlesOnGeneratedTexts();
    void steppingThroughMarkersReadsTheTextOnce_data();
    void steppingThroughMarkersReadsTheTextOnce();
};

void TestIgnoringCase::findsAsQStringFinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("from");
    QTest::newRow("letters") << "a MakeBid b makebid"
                             << "MAKEBID" << 0;
    QTest::newRow("letters from a start") << "a MakeBid b makebid"
                                          << "makebid" << 3;
    QTest::newRow("anchor") << "x>DESCRIPTION< >Description<"
                            << ">description<" << 1;
    QTest::newRow("anchor first") << "<Title>t</title>"
                                  << "</TITLE>" << 0;
    QTest::newRow("anchor at the end") << "abc:"
                                       << "c:" << 0;
    QTest::newRow("anchor cut at the end") << "abc"
                                           << "c:" << 0;
    // U+212A folds to k, so "key" is found at 4, where the text holds no ASCII k.
    QTest::newRow("kelvin sign") << QString::fromUtf16(u"the \u212Aey") << "key" << 0;
    QTest::newRow("long s") << QString::fromUtf16(u"pa\u017F\u017F") << "PASS" << 0;
    // Both the text's capital and the needle's small letter lie beyond ASCII but within Latin-1,
    // so this row also passes through the Latin-1 overloads. The match is at 3.
    QTest::newRow("beyond ASCII needle")
        << QString::fromUtf16(u"caf\u00c9!") << QString::fromUtf16(u"\u00e9!") << 0;
    QTest::newRow("word") << "the PassWord value"
                          << "password" << 0;
    QTest::newRow("after a start") << "password password"
                                   << "PASSWORD" << 1;
    // Many p's begin a match that soon breaks off, and "passwor" followed by p fails only on the
    // last letter; the search must then still find the full word behind it.
    QTest::newRow("first letters over and over") << "ppppppppppppppassworpasswordp"
                                                 << "password" << 0;
    QTest::newRow("late letters over and over") << "class=error class=errorpassword"
                                                << "password" << 0;
    QTest::newRow("its own end over and over") << "wordwordrdpasswordrd"
                                               << "password" << 0;
    QTest::newRow("long s in a word") << QString::fromUtf16(u"pa\u017F\u017Fword") << "password" << 0;
    QTest::newRow("long s as the last") << QString::fromUtf16(u"xxpa\u017F") << "pas" << 0;
    QTest::newRow("no letter") << "a=b ="
                               << "=" << 2;
    QTest::newRow("beyond ASCII in the text") << QString::fromUtf16(u"\u00e9value\u00c9") << "VALUE" << 0;
    QTest::newRow("at the end") << "xxvalue"
                                << "value" << 0;
    QTest::newRow("cut at the end") << "xxvalu"
                                    << "value" << 0;
    // An empty needle matches at the start position itself, here 2.
    QTest::newRow("empty needle") << "abc"
                                  << "" << 2;
    QTest::newRow("needle longer") << "ab"
                                   << "abc" << 0;
    QTest::newRow("from past the end") << "abc"
                                       << "c" << 5;
    // A negative start counts back from the end: -2 in six characters means 4, so the match is at
    // 4 and the earlier one at 1 must not be reported.
    QTest::newRow("from before the start") << "abcabc"
                                           << "BC" << -2;
    // The two characters beyond the BMP take two UTF-16 units each, and positions count units: the
    // first x is at 2, the last at 5.
    QTest::newRow("surrogates") << QString::fromUtf16(u"\U00010400x\U00010428X") << "x" << 0;
}

void TestIgnoringCase::findsAsQStringFinds() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, from);
    QCOMPARE(IgnoringCase::indexOf(text, needle, from), text.indexOf(needle, from, Qt::CaseInsensitive));
    QCOMPARE(IgnoringCase::lastIndexOf(text, needle), text.lastIndexOf(needle, -1, Qt::CaseInsensitive));
    // toLatin1 replaces what Latin-1 cannot hold, so the round trip below keeps an altered needle
    // out of the Latin-1 overloads. The array has to stay alive through these checks because
    // QLatin1String only points into it.
    const QByteArray latin1 = needle.toLatin1();
    if (QString::fromLatin1(latin1) == needle) {
        QCOMPARE(IgnoringCase::indexOf(text, QLatin1String(latin1), from),
                 text.indexOf(needle, from, Qt::CaseInsensitive));
        QCOMPARE(IgnoringCase::lastIndexOf(text, QLatin1String(latin1)),
                 text.lastIndexOf(needle, -1, Qt::CaseInsensitive));
        QCOMPARE(IgnoringCase::indexOfWhole(text, QLatin1String(latin1), from),
                 text.indexOf(needle, from, Qt::CaseInsensitive));
    }
}

void TestIgnoringCase::generatedTextsAsQString() {
    const char16_t alphabet[] = u"aAkKsSbB<>=:/ \u212A\u017F\u00e9\u00c9";
    const QString needles[] = {QStringLiteral("ks"),           QStringLiteral("K>"), QStringLiteral("<a"),
                               QStringLiteral("sk:"),          QStringLiteral("a"),  QStringLiteral("bA=k"),
                               QString::fromUtf16(u"\u00e9k"), QStringLiteral("</"), QStringLiteral("<s=:")};
    // A fixed seed yields the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int i = 0; i < 3000; ++i) {
        QString text;
        // The length runs from 0 to 23, which includes the empty text.
        const int n = int(random.bounded(24));
        // The array's size counts the literal's terminating zero; taking 1 off keeps that zero out
        // of the texts.
        for (int k = 0; k < n; ++k)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        for (const QString& needle : needles) {
            // The start runs from 0 to n + 1, so it also falls on the end of the text and one past
            // it.
            const int from = int(random.bounded(n + 2));
            QVERIFY2(IgnoringCase::indexOf(text, needle, from) ==
                         text.indexOf(needle, from, Qt::CaseInsensitive),
                     qPrintable(text + u'|' + needle));
            QVERIFY2(IgnoringCase::lastIndexOf(text, needle) ==
                         text.lastIndexOf(needle, -1, Qt::CaseInsensitive),
                     qPrintable(text + u'|' + needle));
        }
    }
}

// The search taking its needle as a whole, on texts dense in the needles' letters.
void TestIgnoringCase::wholeNeedlesOnGeneratedTexts() {
    const char16_t alphabet[] = u"pPaAsSwWoOrRdDkK= \u212A\u017F\u00e9";
    // Some needles repeat a letter or begin and end alike, as "ss" and "sws" do, so that partial
    // matches overlap; "=" has no letter to fold.
    const char* needles[] = {"password", "pass", "ss", "sword", "p",  "wo",
                             "drow",     "sws",  "k=", "=",     "dr", "wood"};
    QRandomGenerator random(11);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int n = int(random.bounded(40));
        for (int k = 0; k < n; ++k)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        for (const char* needle : needles) {
            // The start runs from -1 to n; -1 means the last character, counted from the end.
            const int from = int(random.bounded(n + 2)) - 1;
            // Both searches are held to this one value, so they are also shown to agree with each
            // other.
            const qsizetype expected = text.indexOf(QLatin1String(needle), from, Qt::CaseInsensitive);
            QVERIFY2(IgnoringCase::indexOfWhole(text, QLatin1String(needle), from) == expected,
                     qPrintable(text + u'|' + QLatin1String(needle)));
            QVERIFY2(IgnoringCase::indexOf(text, QLatin1String(needle), from) == expected,
                     qPrintable(text + u'|' + QLatin1String(needle)));
        }
    }
}

void TestIgnoringCase::steppingThroughMarkersReadsTheTextOnce_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("needle");
    // This text has no small k and the next row's no capital K. A search that looked for the
    // absent case anew on each call would run to the end of the text every time.
    QTest::newRow("upper case only") << "Key "
                                     << "key";
    QTest::newRow("lower case only") << "key "
                                     << "KEY";
    QTest::newRow("long s only") << QString::fromUtf16(u"pa\u017F\u017F ") << "pass";
    QTest::newRow("no letter to search by") << "<a> "
                                            << "<A>";
}

// A reader stepping through a page's markers, as the bid form's reader does: 4 MB of them, which
// a search that read the rest of the text for each would take hours on (the test's time-out
// catches it).
void TestIgnoringCase::steppingThroughMarkersReadsTheTextOnce() {
    QFETCH(QString, unit);
    QFETCH(QString, needle);
    // The division drops the remainder, so the text is made of whole units: four characters give
    // 1,048,576 copies, five give 838,860.
    const QString text = unit.repeated(4 * 1024 * 1024 / unit.size());
    qsizetype count = 0;
    // Starting again at p + 1, just inside the match found, must lead to the next unit and not to
    // the same one.
    for (qsizetype p = IgnoringCase::indexOf(text, needle); p >= 0;
         p = IgnoringCase::indexOf(text, needle, p + 1))
        ++count;
    // Each unit holds its needle once, at its start, so the count is the number of units and the
    // last match starts one unit's length before the end.
    QCOMPARE(count, text.size() / unit.size());
    QCOMPARE(IgnoringCase::lastIndexOf(text, needle), text.size() - unit.size());
}

QTEST_GUILESS_MAIN(TestIgnoringCase)
#include "tst_ignoringcase.moc"
