// The include rules between the folders of src/, so the structure stays as it is drawn:
//   src/platform          includes only itself;
//   src/ (the files beside Context, shared by every subsystem) includes itself and src/platform;
//   src/site              the auction site (page channel, sessions, sign-ins, reply readers):
//                         itself, the shared files and src/platform;
//   a subsystem's core    includes src/site, the shared files, src/platform, and another subsystem's core
//                         only as listed below, each with the operation it calls;
//   a subsystem's ui/     includes its own core, the shared files, src/ui and src/platform
//                         (with its ui/), never another subsystem's windows;
//   src/ui                the widgets several subsystems use, on the shared files and src/platform;
//   MainWindow, Program and main.cpp put the program together and may include anything;
//   the updater and the uninstaller stand on src/platform alone.
// The subsystems' includes point one way (no loop through two or more of them) but for the loops
// listed below, and so do the includes between the files of every folder (a .cpp and its own .h
// one file). An include is read as the compiler finds it: "…" beside the file, then from src/;
// <…> from src/ (a project header so named keeps the same rules).
// The page channel's test access: PageChannelProbe is defined in tests/ alone, and only the tests'
// build names the switch that lets PageChannel befriend it.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Allowed {
    const char* from;   // the subsystem whose core includes
    const char* header; // the other subsystem's header, from src/
    const char* calls;  // what it calls there
};

// clang-format off
const Allowed kAllowed[] = {
    {"bidding", "connection/AutoConnect.h",
     "the dial pass starts the connect and hang-up timers (startSyncAutoDial, startHangupTimer)"},
    {"bidding", "connection/ManualConnect.h",
     "the dial pass dials and plays the connect macro (Connection::InternetAutodial, PlayConnectMacro)"},
    {"bidding", "connection/SysHook.h",
     "the dial pass loads the connect macro (SysHook::LoadMacro)"},
    {"bidding", "items/AlarmWord.h",
     "the alarm dialog and the one-second tick read and write alarm words (AlarmWord, GetAlarmFlags)"},
    {"bidding", "items/Categories.h",
     "the one-second tick shows an ending item in its category (SelectItem)"},
    {"bidding", "items/BidStatus.h",
     "the result pass colours a row by its bid state, the bid dialog reads a page amount (Update_Bid_Status, ReadAmount)"},
    {"bidding", "items/AddItem.h",
     "the request handler adds an item (Add_Auction_Item); the result pass reads the item page (Items::fetchItemPage, IsItemNumber)"},
    {"bidding", "items/GeneralTime.h",
     "clock sync reads the site's Pacific time (GetTimeZone, MonthFromName, PacificToInstant)"},
    {"bidding", "items/ItemGrid.h",
     "the bid dialog and the one-second tick redraw the grid and find the selected row (Load_ItemGrid, SelectedItemIndex)"},
    {"bidding", "items/ItemList.h",
     "the engine finds its item again and saves the list (FindItemIndex, Save_Auction_Items)"},
    {"bidding", "items/ItemRefresh.h",
     "the request handler runs the refresh (UpdateItems)"},
    {"bidding", "items/ItemPage.h",
     "the result pass reads the final values from the item page (ReadItemPage, PageLocaleOf)"},
    {"bidding", "items/PageParser.h",
     "clock sync renders the time page (HtmlDoc::render)"},
    {"bidding", "items/PageScan.h",
     "clock sync scans the time page and the result pass looks for the bid box (PageScan find, findLast, between)"},
    {"bidding", "items/RemainingTime.h",
     "the engine times each bid (Get_Remaining_Secs, Get_Remaining_Time, ItemEnd, ReadItemEndTime)"},
    {"bidding", "update/VersionCheck.h",
     "the one-second tick asks about a published version (Update::IsNewer, MnuTitleUpdateFile_Click)"},
    {"connection", "items/RemainingTime.h",
     "the automatic connect times the dial before a bid (Get_Remaining_Secs)"},
    {"mainwindow", "items/BidStatus.h",
     "start-up loads the row colours (LoadRowColours)"},
    {"mainwindow", "bidding/ClockSync.h",
     "the toolbar's Set Clock button (SetSysClock)"},
    {"mainwindow", "bidding/Scheduler.h",
     "the toolbar's Add queues the number asked for (Scheduler::RequestAdd)"},
    {"mainwindow", "connection/AutoConnect.h",
     "Esc stops an automatic connect (AutoConnect::EscapePressed)"},
    {"mainwindow", "items/AddItem.h",
     "the toolbar's Add answers a text that is no item number at once (IsItemNumber, NotAnItemNumberText)"},
    {"mainwindow", "items/Categories.h",
     "the category menus and the categories the list names (AddListedCategories, Change_Category_Click, "
     "CurrentCategoryName, Load_Categories_Menu, Sort_Menu)"},
    {"mainwindow", "items/Comments.h",
     "the comment command opens the editor (Add_Comment)"},
    {"mainwindow", "items/GeneralTime.h",
     "start-up loads the locale and zone (LoadLocaleValues, GetTimeZone, FormatLongDate)"},
    {"mainwindow", "items/GridClicks.h",
     "commands delete an item and open its page (Delete_Item, OpenItemPage)"},
    {"mainwindow", "items/ItemGrid.h",
     "commands redraw the grid and find the selected item (Load_ItemGrid, SelectedItemIndex)"},
    {"mainwindow", "items/ItemList.h",
     "start-up and File commands load and save the list (Load_Auction_Items, Save_Auction_Items, FinishListSaves, CheckProgramFolder)"},
    {"mainwindow", "items/ItemListFormat.h",
     "restoring the backup reads the list format (ItemListFormat decode)"},
    {"mainwindow", "items/ItemRefresh.h",
     "Update Selected (Update_Selected_Item)"},
    {"mainwindow", "items/ListText.h",
     "printing a category finds its items as the list holds their category (ListText::SameCategory, CategoryInList)"},
    {"settings", "items/BidStatus.h",
     "saved colours reload the row colours (LoadRowColours)"},
    {"settings", "connection/ByteFields.h",
     "the wizard stores the dial-up fields (General::ThroughByteField)"},
    {"settings", "connection/ConnectionTab.h",
     "the settings dialog's Connections page (ConnectionPage, ADType_Click, ProtectDunPassword)"},
    {"settings", "connection/ConnectionTest.h",
     "the Connections page tests the macro (ConnectionTest Play_Click)"},
    {"settings", "connection/ManualConnect.h",
     "saved settings update the connect menus (Connection::SyncConnectMenus)"},
    {"settings", "connection/RAS.h",
     "the wizard reads the phone-book entry (RAS::StoredEntryLine)"},
    {"settings", "items/Categories.h",
     "the settings dialog names the categories (CategoryCaption, CurrentCategoryName, Load_Categories_Menu)"},
    {"settings", "items/GeneralTime.h",
     "time format and locale country (ApplyTimeFormat, GetLocaleCountry)"},
    {"settings", "items/ItemGrid.h",
     "saved colours redraw the grid (Load_ItemGrid)"},
};
// clang-format on

// Includes between subsystems that close a loop, each tolerated until it goes: every other
// include between subsystems points one way, so the subsystems stand in layers.
struct LoopEdge {
    const char* from; // the subsystem whose core includes
    const char* to;   // the subsystem it includes
    const char* why;
};
// None today: bidding stands on items (what both need sits in items: the grid's bid-state colours
// and the alarm word; the refresh's clock setting is called by bidding's dispatcher).
const QList<LoopEdge> kLoopEdges = {};

// Include loops between the files of src/site, each tolerated until it goes (as "a <-> b", the
// files without their extension).
struct SiteLoop {
    const char* a;
    const char* b;
    const char* why;
};
// None today: the channel holds the sessions' state and the session rules stand on it.
const QList<SiteLoop> kSiteLoops = {};

const QStringList kSubsystems = {QStringLiteral("items"),      QStringLiteral("bidding"),
                                 QStringLiteral("mainwindow"), QStringLiteral("settings"),
                                 QStringLiteral("connection"), QStringLiteral("feedback"),
                                 QStringLiteral("update")};

// Where a file of src/ stands.
struct Place {
    enum Kind { Shared, Platform, PlatformUi, Site, Widgets, Core, Windows, Standalone, Assembly } kind;
    QString subsystem; // for Core and Windows; the program's name for Standalone
};

Place placeOf(const QString& rel) {
    const QStringList parts = rel.split(QLatin1Char('/'));
    if (parts.size() == 1) return {Place::Shared, {}};
    const QString& top = parts.first();
    const bool ui = parts.size() > 2 && parts[1] == QLatin1String("ui");
    if (top == QLatin1String("platform")) return {ui ? Place::PlatformUi : Place::Platform, {}};
    if (top == QLatin1String("ui")) return {Place::Widgets, {}};
    if (top == QLatin1String("site")) return {Place::Site, {}};
    if (top == QLatin1String("updater") || top == QLatin1String("uninstaller"))
        return {Place::Standalone, top};
    if (rel == QLatin1String("mainwindow/main.cpp") ||
        rel.startsWith(QLatin1String("mainwindow/ui/MainWindow.")) ||
        rel.startsWith(QLatin1String("mainwindow/ui/Program.")))
        return {Place::Assembly, top};
    return {ui ? Place::Windows : Place::Core, top};
}

// Why the include breaks the rules; empty when it keeps them. `listed` tells whether the allow-list
// holds (from's subsystem, header).
QString breach(const QString& from, const QString& header, bool listed) {
    const Place a = placeOf(from);
    const Place b = placeOf(header);
    const bool window = b.kind == Place::PlatformUi || b.kind == Place::Widgets || b.kind == Place::Windows ||
                        (b.kind == Place::Assembly && header != QLatin1String("mainwindow/main.cpp"));
    switch (a.kind) {
    case Place::Assembly:
        return {};
    case Place::Platform:
        return b.kind == Place::Platform ? QString() : QStringLiteral("src/platform includes only itself");
    case Place::PlatformUi:
        return b.kind == Place::Platform || b.kind == Place::PlatformUi
                   ? QString()
                   : QStringLiteral("src/platform/ui includes only src/platform");
    case Place::Standalone:
        return b.kind == Place::Platform || (b.kind == Place::Standalone && b.subsystem == a.subsystem)
                   ? QString()
                   : QStringLiteral("the updater and the uninstaller stand on src/platform alone");
    case Place::Shared:
        return b.kind == Place::Shared || b.kind == Place::Platform
                   ? QString()
                   : QStringLiteral("the shared files include only themselves and src/platform");
    case Place::Site:
        return b.kind == Place::Site || b.kind == Place::Shared || b.kind == Place::Platform
                   ? QString()
                   : QStringLiteral("src/site stands on the shared files and src/platform");
    case Place::Widgets:
        return b.kind == Place::Shared || b.kind == Place::Platform || b.kind == Place::PlatformUi ||
                       b.kind == Place::Widgets
                   ? QString()
                   : QStringLiteral("src/ui stands on the shared files and src/platform");
    case Place::Core:
    case Place::Windows:
        break;
    }
    if (b.kind == Place::Shared || b.kind == Place::Platform || b.kind == Place::Site ||
        b.kind == Place::Standalone) {
        return b.kind == Place::Standalone
                   ? QStringLiteral("the updater and the uninstaller are programs of their own")
                   : QString();
    }
    if (a.kind == Place::Core && window) return QStringLiteral("a core includes a window");
    if (b.subsystem == a.subsystem) return {};
    if (a.kind == Place::Windows && (b.kind == Place::PlatformUi || b.kind == Place::Widgets)) return {};
    if (window) return QStringLiteral("a window includes another subsystem's window");
    return listed ? QString() : QStringLiteral("not in the allow-list of subsystem includes");
}

struct Include {
    QString from;   // the including file, from src/
    QString header; // the included file, from src/
};

// Every include of a file of src/ by a file of src/ (the generated headers are not in src/), as
// the compiler finds it: "…" beside the including file first, then from src/; <…> from src/ only.
QList<Include> includesOf(const QString& srcDir) {
    QList<Include> out;
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s*(?:\"([^\"]+)\"|<([^>]+)>)"));
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(srcDir).relativeFilePath(path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const auto m = re.match(QString::fromUtf8(raw));
            if (!m.hasMatch()) continue;
            const bool quoted = m.capturedLength(1) > 0;
            const QString inc = quoted ? m.captured(1) : m.captured(2);
            const QString beside = QDir::cleanPath(QFileInfo(rel).path() + QLatin1Char('/') + inc);
            if (quoted && QFileInfo::exists(srcDir + QLatin1Char('/') + beside) &&
                QFileInfo(rel).path() != QLatin1String("."))
                out.append({rel, beside});
            else if (QFileInfo::exists(srcDir + QLatin1Char('/') + inc))
                out.append({rel, inc});
        }
    }
    return out;
}

QString srcDir() {
    return QStringLiteral(TQ_SOURCE_DIR "/src");
}

// The loops of a graph: each set of two or more nodes that all reach each other, its nodes sorted,
// the sets in order of their first node. A node's edge to itself is no loop.
QList<QStringList> loopsOf(const QList<QPair<QString, QString>>& edges) {
    QHash<QString, QSet<QString>> next;
    for (const auto& e : edges)
        if (e.first != e.second) next[e.first].insert(e.second);
    auto reached = [&next](const QString& start) {
        QSet<QString> seen;
        QStringList todo = {start};
        while (!todo.isEmpty()) {
            const QString n = todo.takeLast();
            for (const QString& m : next.value(n))
                if (!seen.contains(m)) {
                    seen.insert(m);
                    todo << m;
                }
        }
        return seen;
    };
    QHash<QString, QSet<QString>> reach;
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        reach.insert(it.key(), reached(it.key()));
    QList<QStringList> out;
    QSet<QString> placed;
    QStringList nodes = reach.keys();
    nodes.sort();
    for (const QString& n : std::as_const(nodes)) {
        if (placed.contains(n) || !reach[n].contains(n)) continue;
        QStringList loop;
        for (const QString& m : std::as_const(nodes))
            if (m == n || (reach[n].contains(m) && reach[m].contains(n))) loop << m;
        for (const QString& m : std::as_const(loop))
            placed.insert(m);
        out << loop;
    }
    return out;
}

// A file of src/site without its extension: a .cpp and its own .h are one.
QString unitOf(const QString& rel) {
    return rel.left(rel.lastIndexOf(QLatin1Char('.')));
}

bool listed(const QString& from, const QString& header) {
    const QString sub = placeOf(from).subsystem;
    for (const Allowed& a : kAllowed)
        if (sub == QLatin1String(a.from) && header == QLatin1String(a.header)) return true;
    return false;
}

// The include loops between the files of one folder, each as "a <-> b <-> …" (the files without
// their extension: a .cpp and its own .h are one).
QStringList loopsInsideFolders(const QList<Include>& includes) {
    QList<QPair<QString, QString>> edges;
    for (const Include& inc : includes)
        if (QFileInfo(inc.from).path() == QFileInfo(inc.header).path())
            edges.append({unitOf(inc.from), unitOf(inc.header)});
    QStringList found;
    for (const QStringList& loop : loopsOf(edges))
        found << loop.join(QStringLiteral(" <-> "));
    return found;
}

// The include rules an include breaks, each as "from -> header: why".
QStringList breachesOf(const QList<Include>& includes) {
    QStringList broken;
    for (const Include& inc : includes) {
        const QString why = breach(inc.from, inc.header, listed(inc.from, inc.header));
        if (!why.isEmpty())
            broken << inc.from + QStringLiteral(" -> ") + inc.header + QStringLiteral(": ") + why;
    }
    broken.removeDuplicates();
    return broken;
}

// The switch that lets PageChannel befriend PageChannelProbe: only the tests' build defines it.
const QString kProbeSwitch = QStringLiteral("TQ_PAGE_CHANNEL_PROBE");
// Outside tests/, the files that may name the switch: the header that tests it and the configure
// check that compiles a probe with and without it.
const QStringList kProbeSwitchNamers = {QStringLiteral("src/site/PageChannel.h"),
                                        QStringLiteral("cmake/ChannelPrivacy.cmake")};

// The files outside tests/ under root that define a PageChannelProbe or name the switch, each as
// "file: what".
QStringList probesOutsideTests(const QString& root) {
    static const QRegularExpression definition(
        QStringLiteral("\\b(?:struct|class)\\s+(?:::\\s*)?PageChannelProbe\\b\\s*(?:final\\s*)?[{:]"));
    QStringList found;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        const QString top = rel.section(QLatin1Char('/'), 0, 0);
        // The tests, and the build folders with what they copy.
        const bool beside = rel.contains(QLatin1Char('/')) &&
                            (top == QLatin1String("tests") || top.startsWith(QLatin1String("build")) ||
                             top.startsWith(QLatin1Char('.')));
        if (beside) continue;
        const QString name = QFileInfo(rel).fileName();
        if (!name.endsWith(QLatin1String(".h")) && !name.endsWith(QLatin1String(".cpp")) &&
            !name.endsWith(QLatin1String(".cmake")) && name != QLatin1String("CMakeLists.txt"))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        if (definition.match(text).hasMatch()) found << rel + QStringLiteral(": defines PageChannelProbe");
        if (text.contains(kProbeSwitch) && !kProbeSwitchNamers.contains(rel))
            found << rel + QStringLiteral(": names ") + kProbeSwitch;
    }
    found.sort();
    return found;
}

QString sourceRoot() {
    return QStringLiteral(TQ_SOURCE_DIR);
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void everyIncludeKeepsTheRules();
    void everyAllowedIncludeIsUsedAndExplained();
    void loops_data();
    void loops();
    void noIncludeLoopBetweenSubsystems();
    void noIncludeLoopInsideTheSite();
    void itemsIncludesNothingOfBidding();
    void noIncludeLoopInsideAnyFolder();
    void onlyTheTestsDefineTheChannelProbe();
    void plantedBreachIsReported_data();
    void plantedBreachIsReported();
};

void TestLayout::rules_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("core on shared") << "items/AddItem.cpp"
                                    << "Context.h" << false << true;
    QTest::newRow("core on platform") << "items/AddItem.cpp"
                                      << "platform/Clock.h" << false << true;
    QTest::newRow("core on its own core") << "items/AddItem.cpp"
                                          << "items/ItemList.h" << false << true;
    QTest::newRow("core on a listed core") << "items/AddItem.cpp"
                                           << "bidding/Scheduler.h" << true << true;
    QTest::newRow("core on an unlisted core") << "items/AddItem.cpp"
                                              << "bidding/Scheduler.h" << false << false;
    QTest::newRow("core on a window") << "items/AddItem.cpp"
                                      << "items/ui/GridView.h" << false << false;
    QTest::newRow("core on the widgets") << "items/AddItem.cpp"
                                         << "ui/DialogLook.h" << false << false;
    QTest::newRow("window on its core") << "items/ui/GridView.cpp"
                                        << "items/ItemList.h" << false << true;
    QTest::newRow("window on the widgets") << "feedback/ui/FeedbackDialog.cpp"
                                           << "ui/DialogLook.h" << false << true;
    QTest::newRow("window on another's window") << "settings/ui/SetupDialog.cpp"
                                                << "connection/ui/DefaultDialWindow.h" << false << false;
    QTest::newRow("assembly on any window") << "mainwindow/ui/MainWindow.cpp"
                                            << "connection/ui/DefaultDialWindow.h" << false << true;
    QTest::newRow("shared on a subsystem") << "Context.h"
                                           << "items/AuctionItem.h" << false << false;
    QTest::newRow("shared on platform") << "Context.h"
                                        << "platform/Paths.h" << false << true;
    QTest::newRow("shared on the site") << "Context.h"
                                        << "site/PageChannel.h" << false << false;
    QTest::newRow("core on the site") << "bidding/Scheduler.cpp"
                                      << "site/SignIn.h" << false << true;
    QTest::newRow("site on a core") << "site/PageChannel.cpp"
                                    << "items/AddItem.h" << false << false;
    QTest::newRow("platform on shared") << "platform/Clock.cpp"
                                        << "Context.h" << false << false;
    QTest::newRow("widgets on a core") << "ui/TextFit.cpp"
                                       << "settings/Settings.h" << false << false;
    QTest::newRow("updater on shared") << "updater/Updater.cpp"
                                       << "Context.h" << false << false;
}

void TestLayout::rules() {
    QFETCH(QString, from);
    QFETCH(QString, header);
    QFETCH(bool, listed);
    QFETCH(bool, kept);
    QCOMPARE(breach(from, header, listed).isEmpty(), kept);
}

void TestLayout::everyIncludeKeepsTheRules() {
    const QList<Include> includes = includesOf(srcDir());
    QVERIFY(includes.size() > 500);
    const QStringList broken = breachesOf(includes);
    for (const QString& b : broken)
        qWarning("%s", qPrintable(b));
    QVERIFY2(broken.isEmpty(),
             qPrintable(QString::number(broken.size()) + QStringLiteral(" includes break the rules")));
}

void TestLayout::everyAllowedIncludeIsUsedAndExplained() {
    QSet<QString> used;
    for (const Include& inc : includesOf(srcDir()))
        used.insert(placeOf(inc.from).subsystem + QLatin1Char(' ') + inc.header);
    QStringList stale;
    for (const Allowed& a : kAllowed) {
        QVERIFY2(kSubsystems.contains(QLatin1String(a.from)), a.from);
        QVERIFY2(QByteArray(a.calls).size() > 3, a.header);
        if (!used.contains(QLatin1String(a.from) + QLatin1Char(' ') + QLatin1String(a.header)))
            stale << QLatin1String(a.from) + QStringLiteral(" -> ") + QLatin1String(a.header);
    }
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("not included any more: ") + stale.join(QStringLiteral(", "))));
}

void TestLayout::loops_data() {
    QTest::addColumn<QStringList>("edges"); // "a b": a includes b
    QTest::addColumn<QStringList>("loops"); // each loop's nodes joined by blanks
    QTest::newRow("none") << QStringList{"a b", "b c", "a c"} << QStringList{};
    QTest::newRow("a file and its own header") << QStringList{"a a", "a b"} << QStringList{};
    QTest::newRow("two ways") << QStringList{"a b", "b a", "b c"} << QStringList{"a b"};
    QTest::newRow("round three") << QStringList{"c a", "a b", "b c", "c d"} << QStringList{"a b c"};
    QTest::newRow("two loops") << QStringList{"a b", "b a", "c d", "d c", "b c"} << QStringList{"a b", "c d"};
}

void TestLayout::loops() {
    QFETCH(QStringList, edges);
    QFETCH(QStringList, loops);
    QList<QPair<QString, QString>> graph;
    for (const QString& e : std::as_const(edges))
        graph.append({e.section(QLatin1Char(' '), 0, 0), e.section(QLatin1Char(' '), 1, 1)});
    QStringList found;
    for (const QStringList& loop : loopsOf(graph))
        found << loop.join(QLatin1Char(' '));
    QCOMPARE(found, loops);
}

void TestLayout::noIncludeLoopBetweenSubsystems() {
    // Windows include their own core only, so the cores' includes are the subsystems' graph.
    QList<QPair<QString, QString>> edges;
    QSet<QString> tolerated;
    for (const Include& inc : includesOf(srcDir())) {
        const Place a = placeOf(inc.from);
        const Place b = placeOf(inc.header);
        if (a.kind != Place::Core || b.kind != Place::Core || a.subsystem == b.subsystem) continue;
        bool loopEdge = false;
        for (const LoopEdge& e : kLoopEdges)
            loopEdge =
                loopEdge || (a.subsystem == QLatin1String(e.from) && b.subsystem == QLatin1String(e.to));
        if (loopEdge)
            tolerated.insert(a.subsystem + QStringLiteral(" -> ") + b.subsystem);
        else
            edges.append({a.subsystem, b.subsystem});
    }
    QStringList found;
    for (const QStringList& loop : loopsOf(edges))
        found << loop.join(QStringLiteral(" <-> "));
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("subsystems in an include loop: ") +
                                         found.join(QStringLiteral(", "))));
    QStringList stale;
    for (const LoopEdge& e : kLoopEdges) {
        QVERIFY2(QByteArray(e.why).size() > 3, e.from);
        const QString edge = QLatin1String(e.from) + QStringLiteral(" -> ") + QLatin1String(e.to);
        if (!tolerated.contains(edge)) stale << edge;
    }
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("no loop through these any more: ") +
                                         stale.join(QStringLiteral(", "))));
}

void TestLayout::noIncludeLoopInsideTheSite() {
    QList<QPair<QString, QString>> edges;
    for (const Include& inc : includesOf(srcDir()))
        if (placeOf(inc.from).kind == Place::Site && placeOf(inc.header).kind == Place::Site)
            edges.append({unitOf(inc.from), unitOf(inc.header)});
    QStringList found, left;
    for (const QStringList& loop : loopsOf(edges)) {
        const QString text = loop.join(QStringLiteral(" <-> "));
        bool listedLoop = false;
        for (const SiteLoop& l : kSiteLoops)
            listedLoop = listedLoop || loop == QStringList{QLatin1String(l.a), QLatin1String(l.b)};
        (listedLoop ? left : found) << text;
    }
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("files of src/site in an include loop: ") +
                                         found.join(QStringLiteral(", "))));
    QStringList stale;
    for (const SiteLoop& l : kSiteLoops) {
        QVERIFY2(QByteArray(l.why).size() > 3, l.a);
        const QString text = QLatin1String(l.a) + QStringLiteral(" <-> ") + QLatin1String(l.b);
        if (!left.contains(text)) stale << text;
    }
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("no loop here any more: ") + stale.join(QStringLiteral(", "))));
}

void TestLayout::itemsIncludesNothingOfBidding() {
    // Bidding stands on items: the allow-list may not open the way back, and no file takes it.
    for (const Allowed& a : kAllowed)
        QVERIFY2(!(QLatin1String(a.from) == QLatin1String("items") &&
                   QLatin1String(a.header).startsWith(QLatin1String("bidding/"))),
                 a.header);
    QStringList back;
    for (const Include& inc : includesOf(srcDir()))
        if (placeOf(inc.from).subsystem == QLatin1String("items") &&
            placeOf(inc.header).subsystem == QLatin1String("bidding"))
            back << inc.from + QStringLiteral(" -> ") + inc.header;
    QVERIFY2(back.isEmpty(), qPrintable(back.join(QStringLiteral(", "))));
}

void TestLayout::noIncludeLoopInsideAnyFolder() {
    const QStringList found = loopsInsideFolders(includesOf(srcDir()));
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("files of one folder in an include loop: ") +
                                         found.join(QStringLiteral(", "))));
}

void TestLayout::onlyTheTestsDefineTheChannelProbe() {
    for (const QString& namer : kProbeSwitchNamers) {
        QFile f(sourceRoot() + QLatin1Char('/') + namer);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(namer));
        QVERIFY2(QString::fromUtf8(f.readAll()).contains(kProbeSwitch), qPrintable(namer));
    }
    const QStringList found = probesOutsideTests(sourceRoot());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
}

void TestLayout::plantedBreachIsReported_data() {
    // Files planted in an empty tree ("path|text", text lines parted by "\\n"), and the report
    // the checks must give on it.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("report");
    const QStringList scan = {QStringLiteral("src/items/PageScan.h|int find();"),
                              QStringLiteral("src/items/PageScan.cpp|#include \"items/PageScan.h\"")};
    QTest::newRow("a loop inside a folder")
        << (QStringList{"src/items/A.h|#pragma once",
                        "src/items/A.cpp|#include \"items/A.h\"\n#include \"B.h\"",
                        "src/items/B.h|#pragma once",
                        "src/items/B.cpp|#include \"items/B.h\"\n#include \"items/A.h\""})
        << "loop: items/A <-> items/B";
    QTest::newRow("a loop through three inside the shared files")
        << QStringList{"src/A.h|#include \"B.h\"", "src/B.h|#include \"C.h\"", "src/C.h|int c();",
                       "src/C.cpp|#include <A.h>"}
        << "loop: A <-> B <-> C";
    QTest::newRow("an angle include breaking a layer")
        << (scan + QStringList{"src/site/Pages.cpp|#include <QString>\n #  include <items/PageScan.h>"})
        << "site/Pages.cpp -> items/PageScan.h: src/site stands on the shared files and src/platform";
    QTest::newRow("an angle include closing a loop")
        << QStringList{"src/site/A.h|#include <site/B.h>", "src/site/B.h|int b();",
                       "src/site/B.cpp|#include <site/A.h>"}
        << "loop: site/A <-> site/B";
    QTest::newRow("a probe defined in src")
        << QStringList{"src/items/Sneak.cpp|struct PageChannelProbe {\n    static void f();\n};"}
        << "probe: src/items/Sneak.cpp: defines PageChannelProbe";
    QTest::newRow("a probe defined in the benchmarks")
        << QStringList{"bench/bench_x.cpp|class ::PageChannelProbe final : Base {};"}
        << "probe: bench/bench_x.cpp: defines PageChannelProbe";
    QTest::newRow("the switch defined in src")
        << QStringList{"src/items/Sneak.cpp|#define TQ_PAGE_CHANNEL_PROBE\n#include \"site/PageChannel.h\""}
        << "probe: src/items/Sneak.cpp: names TQ_PAGE_CHANNEL_PROBE";
    QTest::newRow("the switch given to a program target")
        << QStringList{"CMakeLists.txt|target_compile_definitions(tq_site PRIVATE TQ_PAGE_CHANNEL_PROBE)"}
        << "probe: CMakeLists.txt: names TQ_PAGE_CHANNEL_PROBE";
}

void TestLayout::plantedBreachIsReported() {
    QFETCH(QStringList, files);
    QFETCH(QString, report);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The tests' own probe, and a file naming it, are never reported.
    files << QStringLiteral("tests/fakes/PageChannelProbe.h|struct PageChannelProbe {};")
          << QStringLiteral("tests/fakes/CMakeLists.txt|add_compile_definitions(TQ_PAGE_CHANNEL_PROBE)")
          << QStringLiteral(
                 "src/site/PageChannel.h|struct PageChannelProbe;\n#ifdef TQ_PAGE_CHANNEL_PROBE\n#endif");
    for (const QString& file : std::as_const(files)) {
        const QString path = root.filePath(file.section(QLatin1Char('|'), 0, 0));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.section(QLatin1Char('|'), 1).toUtf8());
    }
    const QList<Include> includes = includesOf(root.filePath(QStringLiteral("src")));
    QStringList reports = breachesOf(includes);
    for (const QString& loop : loopsInsideFolders(includes))
        reports << QStringLiteral("loop: ") + loop;
    for (const QString& probe : probesOutsideTests(root.path()))
        reports << QStringLiteral("probe: ") + probe;
    QCOMPARE(reports, QStringList{report});
}

QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
