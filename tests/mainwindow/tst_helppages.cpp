// The help pages as they are installed: well-formed, their links reach their anchors, the
// captions and texts they quote are the program's own, and the IntelliBid section says what the
// bid engine does.
#include "TestContext.h"
#include "settings/SetupForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString helpDir() {
    return QStringLiteral(TQ_RESOURCES "/Help");
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

QString page(const QString& name) {
    return readText(helpDir() + QLatin1Char('/') + name);
}

// The text of some markup as the reader sees it: tags dropped, entities read, blanks joined.
QString plain(QString html) {
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&lt;"), QLatin1String("<"));
    html.replace(QLatin1String("&quot;"), QLatin1String("\""));
    html.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return html.simplified();
}

// Every source file of the program, as one text.
const QString& programSources() {
    static const QString all = [] {
        QString text;
        QDirIterator it(QDir::cleanPath(QStringLiteral(TQ_RESOURCES "/../src")),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            text += readText(it.next());
        return text;
    }();
    return all;
}

// The texts of one element kind in a page, as the reader sees them.
QStringList elementTexts(const QString& html, const QString& tag) {
    QStringList texts;
    const QRegularExpression re(QStringLiteral("<%1>(.*?)</%1>").arg(tag),
                                QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : re.globalMatch(html))
        texts << plain(m.captured(1));
    return texts;
}

// The manual's section that begins at the heading with the id, up to the next heading.
QString section(const QString& html, const QString& id) {
    const qsizetype from = html.indexOf(QStringLiteral("<h2 id=\"%1\">").arg(id));
    if (from < 0) return QString();
    const qsizetype to = html.indexOf(QLatin1String("<h2"), from + 1);
    return html.mid(from, to < 0 ? -1 : to - from);
}

const QStringList kPages{QStringLiteral("Getting Started.Htm"), QStringLiteral("TQIIHelp.Htm")};

} // namespace

class TestHelpPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wellFormed_data();
    void wellFormed();
    void linksReachTheirAnchors_data();
    void linksReachTheirAnchors();
    void quotesTheProgramsOwnTexts_data();
    void quotesTheProgramsOwnTexts();
    void intelliBidTellsOfAlternatives();
};

void TestHelpPages::wellFormed_data() {
    QTest::addColumn<QString>("name");
    for (const QString& p : kPages)
        QTest::newRow(qPrintable(p)) << p;
}

// Every element closed in order, void elements alone; no stray angle bracket or ampersand.
void TestHelpPages::wellFormed() {
    QFETCH(QString, name);
    const QString html = page(name);
    QVERIFY2(!html.isEmpty(), qPrintable(name));
    static const QSet<QString> kVoid{QStringLiteral("meta"), QStringLiteral("br"), QStringLiteral("hr"),
                                     QStringLiteral("img"), QStringLiteral("link")};
    QStringList open;
    const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)\\b[^<>]*>"));
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        const QString element = m.captured(2).toLower();
        if (kVoid.contains(element)) continue;
        if (m.captured(1).isEmpty()) {
            open << element;
        } else {
            QVERIFY2(!open.isEmpty() && open.last() == element,
                     qPrintable(QStringLiteral("</%1> at %2 closes %3")
                                    .arg(element)
                                    .arg(m.capturedStart())
                                    .arg(open.isEmpty() ? QStringLiteral("nothing") : open.last())));
            open.removeLast();
        }
    }
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u' ')));
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<![^<>]*>|<[^<>]*>")));
    QVERIFY(!text.contains(u'<') && !text.contains(u'>'));
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("&(?!(amp|lt|gt|quot);)"))));
}

void TestHelpPages::linksReachTheirAnchors_data() {
    QTest::addColumn<QString>("target");
    // The Setup window's Help opens the manual at its tab's section.
    TestContext t;
    for (int tab = 1; tab <= 4; ++tab) {
        const QString full = Setup::HelpTarget(t.ctx, tab);
        const QString target = full.mid(full.lastIndexOf(u'/') + 1);
        QTest::newRow(qPrintable(QStringLiteral("Setup tab %1").arg(tab))) << target;
    }
    // Every link of the pages, once.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    QSet<QString> seen;
    for (const QString& p : kPages)
        for (const QRegularExpressionMatch& m : href.globalMatch(page(p))) {
            const QString link = m.captured(1);
            const QString target = link.startsWith(u'#') ? p + link : link;
            if (seen.contains(target)) continue;
            seen.insert(target);
            QTest::newRow(qPrintable(p + QStringLiteral(": ") + link)) << target;
        }
}

void TestHelpPages::linksReachTheirAnchors() {
    QFETCH(QString, target);
    const qsizetype hash = target.indexOf(u'#');
    const QString file = hash < 0 ? target : target.left(hash);
    const QString html = page(file);
    QVERIFY2(!html.isEmpty(), qPrintable(file));
    if (hash >= 0) {
        const QString id = target.mid(hash + 1);
        QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(id)), qPrintable(target));
    }
}

void TestHelpPages::quotesTheProgramsOwnTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caption");
    QSet<QString> seen;
    for (const QString& p : kPages)
        for (const char* tag : {"b", "q"})
            for (const QString& text : elementTexts(page(p), QLatin1String(tag))) {
                const QString row = QStringLiteral("<%1>%2").arg(QLatin1String(tag), text);
                if (seen.contains(row)) continue;
                seen.insert(row);
                QTest::newRow(qPrintable(row)) << text << (*tag == 'b');
            }
}

// A bold text is a caption the program shows: a text literal of the program begins with it. A
// quoted text (a window title, a tooltip, a log or status text) stands in the program's texts;
// a window title may begin with the program's title, which the program puts in front itself.
void TestHelpPages::quotesTheProgramsOwnTexts() {
    QFETCH(QString, text);
    QFETCH(bool, caption);
    QVERIFY(!text.isEmpty());
    const QString& sources = programSources();
    QVERIFY(!sources.isEmpty());
    if (caption) {
        QVERIFY2(sources.contains(u'"' + text), qPrintable(text));
        return;
    }
    static const QString title = QStringLiteral("Tessaly Quillon II");
    const QString rest = text.startsWith(title + u' ') ? text.mid(title.size()) : text;
    QVERIFY2(sources.contains(text) || sources.contains(rest), qPrintable(text));
}

// Marked items are alternatives: a win withdraws the others' bids. The section says so, names the
// log lines of the final result, and no longer promises a bid just above the high bid.
void TestHelpPages::intelliBidTellsOfAlternatives() {
    const QString text = plain(section(page(QStringLiteral("TQIIHelp.Htm")), QStringLiteral("intellibid")));
    QVERIFY(!text.isEmpty());
    QVERIFY2(!text.contains(QLatin1String("just enough above")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("only when the current high bid")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("alternatives")));
    QVERIFY(text.contains(QLatin1String("Once one member is won, the bids of the other members")));
    QVERIFY(text.contains(QLatin1String("are withdrawn")));
    QVERIFY(text.contains(QLatin1String("both can be won")));
    for (const char* line :
         {"InteliBid Option Set - Bid Won, Cancelling Remaining InteliBids",
          "InteliBid Option Set - Update Failed, Cancelling Remaining InteliBids",
          "InteliBid Set - Failed to Retrieve High Bidder, Cancelling Remaining InteliBids"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
}

QTEST_GUILESS_MAIN(TestHelpPages)
#include "tst_helppages.moc"
