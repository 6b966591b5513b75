/*
 * Tests the menus of saved links and searches: building them from the settings store, removing an
 * entry, opening one, and adding one through the dialog. A fixture writes rows into the store of a
 * TestContext, loads the matching pair of menus, and gives back both captions and stored rows, so
 * a test can check that menu and store still agree after a handler has run. Answers to questions
 * are queued in the context before the click; messages, browser openings and window calls are read
 * from it afterwards. Most tests take their cases from the _data function of the same name.
 */
#include "TestContext.h"
#include "mainwindow/LinkMenus.h"

#include <QTest>

namespace {

const QString kApp = QStringLiteral("TQRev12");
using Rows = QList<QPair<QString, QString>>;

// The rows must be in the store before load() runs, because the menus are built from what is
// stored at that moment. Any section name other than "Links" is handled as the searches.
struct Fixture {
    // Inside the body the parameter hides the member of the same name. The member is already set
    // by then, which load() needs, since it picks the menu through links().
    Fixture(const QString& section, const Rows& rows) : section(section) {
        for (const auto& [name, url] : rows)
            t.settings.setValue(kApp, section, name, url);
        load();
    }
    bool links() const { return section == QLatin1String("Links"); }
    void load() { links() ? Load_Links_Menu(t.ctx) : Load_Search_Menu(t.ctx); }
    const MenuArray& removeMenu() const {
        return links() ? t.ctx.main.MnuSubRemoveLink : t.ctx.main.MnuSubRemoveSearch;
    }
    const MenuArray& openMenu() const { return links() ? t.ctx.main.MnuSubLinks : t.ctx.main.MnuSubSearches; }
    // Static, so that dialogOk can read menus of another section than the fixture's own. An empty
    // store still leaves one entry without a caption, so the result is then a list holding one
    // empty string, not an empty list.
    static QStringList captions(const MenuArray& m) {
        QStringList out;
        for (int i = 0; i < m.count(); ++i)
            out << m.caption(i);
        return out;
    }
    // Both arrays of the pair, which must agree.
    QStringList menu() const {
        // When the two menus differ, the returned marker matches no expected list, so the caller's
        // comparison fails and shows why.
        const QStringList open = captions(openMenu());
        return captions(removeMenu()) == open ? open : QStringList{QStringLiteral("<pair differs>")};
    }
    // A section that is not there reads as no rows. The order is that of the store, so callers
    // sort before comparing with a menu.
    Rows stored() const { return t.settings.list(kApp, section).value_or(Rows()); }

    TestContext t;
    QString section;
};

// The menu order is Alpha, beta, gamma, so a menu index is not a store position: index 0 is Alpha,
// which is stored second.
const Rows kThree = {{"beta", "http://b.test/"}, {"Alpha", "http://a.test/"}, {"gamma", "http://g.test/"}};

} // namespace

class TestLinkMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusAreSortedPairs_data();
    void menusAreSortedPairs();
    void removal_data();
    void removal();
    void dialogOk_data();
    void dialogOk();
    void opening_data();
    void opening();
    void addEntriesSetTheModeAndShowTheDialog();
};

void TestLinkMenus::menusAreSortedPairs_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("menu");
    // Both sections get the same cases; the prefix keeps the row names apart, as in "Links: one"
    // and "Searches: one".
    for (const QString& section : {QStringLiteral("Links"), QStringLiteral("Searches")}) {
        const QByteArray s = section.toLatin1() + ": ";
        QTest::newRow(s + "none") << section << Rows() << QStringList{QString()};
        QTest::newRow(s + "one") << section << Rows{{"only", "u"}} << QStringList{"only"};
        QTest::newRow(s + "case-blind order") << section << kThree << QStringList{"Alpha", "beta", "gamma"};
        // The slash has to stay part of the name, and the rows are stored in reverse so that
        // sorting shows.
        QTest::newRow(s + "slash in a name")
            << section << Rows{{"b/c", "u"}, {"a/z", "v"}} << QStringList{"a/z", "b/c"};
    }
}

void TestLinkMenus::menusAreSortedPairs() {
    QFETCH(QString, section);
    QFETCH(Rows, rows);
    QFETCH(QStringList, menu);
    Fixture f(section, rows);
    QCOMPARE(f.menu(), menu);
    // A rebuild does not grow the menus.
    f.load();
    QCOMPARE(f.menu(), menu);
}

// The index counts from 0 in the sorted menu: index 1 of kThree is "beta", although that row is
// stored first.
void TestLinkMenus::removal_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<Dialogs::Answer>>("answers");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<QStringList>("menu");
    const QList<Dialogs::Answer> yes{Dialogs::Answer::Yes};
    QTest::newRow("link yes") << "Links" << kThree << 1 << yes << "Delete Link \"beta\" ?"
                              << QStringList{"Alpha", "gamma"};
    QTest::newRow("link last of three")
        << "Links" << kThree << 2 << yes << "Delete Link \"gamma\" ?" << QStringList{"Alpha", "beta"};
    QTest::newRow("link no") << "Links" << kThree << 0 << QList<Dialogs::Answer>{Dialogs::Answer::No}
                             << "Delete Link \"Alpha\" ?" << QStringList{"Alpha", "beta", "gamma"};
    // With no answer queued, the question ends with its default button, so nothing may be deleted.
    QTest::newRow("link default is No") << "Links" << kThree << 0 << QList<Dialogs::Answer>{}
                                        << "Delete Link \"Alpha\" ?" << QStringList{"Alpha", "beta", "gamma"};
    // Deleting the last entry brings back the single blank one.
    QTest::newRow("only link") << "Links" << Rows{{"a/b", "u"}} << 0 << yes << "Delete Link \"a/b\" ?"
                               << QStringList{QString()};
    // Index 0 is the blank entry here. The queued Yes would delete something if a question were
    // asked, so the row shows that none is.
    QTest::newRow("empty entry") << "Links" << Rows() << 0 << yes << QString() << QStringList{QString()};
    // Three entries have indexes 0 to 2, so 3 is the first one past the end.
    QTest::newRow("no such entry") << "Links" << kThree << 3 << yes << QString()
                                   << QStringList{"Alpha", "beta", "gamma"};
    QTest::newRow("search yes") << "Searches" << kThree << 0 << yes << "Delete Search \"Alpha\" ?"
                                << QStringList{"beta", "gamma"};
    QTest::newRow("empty search") << "Searches" << Rows() << 0 << yes << QString() << QStringList{QString()};
}

void TestLinkMenus::removal() {
    QFETCH(QString, section);
    QFETCH(Rows, rows);
    QFETCH(int, index);
    QFETCH(QList<Dialogs::Answer>, answers);
    QFETCH(QString, question);
    QFETCH(QStringList, menu);
    Fixture f(section, rows);
    // Queued before the click, because the handler asks its question during the call.
    f.t.dialogs.answers = answers;
    f.links() ? MnuSubRemoveLink_Click(f.t.ctx, index) : MnuSubRemoveSearch_Click(f.t.ctx, index);

    if (question.isEmpty()) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
    } else {
        // A failed QCOMPARE leaves the function, so first() below is not reached on an empty list.
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        const Dialogs::Message& m = f.t.dialogs.messages.first();
        QCOMPARE(m.text, question);
        QCOMPARE(m.title, f.links() ? QStringLiteral("Delete Link") : QStringLiteral("Delete Search Name"));
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(m.defaultButton, Dialogs::Answer::No);
        QCOMPARE(m.icon, Dialogs::Icon::None);
        QVERIFY(m.systemModal);
    }
    QCOMPARE(f.menu(), menu);
    // The store is checked apart from the menu, so an entry that vanished from the menu alone
    // would be noticed. An empty store is turned into the one blank caption to match the expected
    // list.
    QStringList keys;
    for (const auto& row : f.stored())
        keys << row.first;
    keys.sort(Qt::CaseInsensitive);
    QCOMPARE(keys.isEmpty() ? QStringList{QString()} : keys, menu);
    QVERIFY(f.t.browser.opened.isEmpty());
}

void TestLinkMenus::dialogOk_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Rows>("stored"); // the section after OK, in store order
    // These rows must stay the same as the ones dialogOk gives its fixture, since the expected
    // lists are built on them.
    const Rows two = {{"Alpha", "http://a.test/"}, {"beta", "http://b.test/"}};
    const QString longName = QStringLiteral("n").repeated(35);
    QTest::newRow("new link") << "Link"
                              << "http://c.test/"
                              << "Cee" << true << "Links" << (two + Rows{{"Cee", "http://c.test/"}});
    // "ALPHA" finds the stored "Alpha": only the address changes, and the entry keeps its first
    // place.
    QTest::newRow("other case replaces, first spelling kept")
        << "Link"
        << "http://new.test/"
        << "ALPHA" << true << "Links" << Rows{{"Alpha", "http://new.test/"}, {"beta", "http://b.test/"}};
    QTest::newRow("slash in the name") << "Link"
                                       << "x"
                                       << "a/b" << true << "Links" << (two + Rows{{"a/b", "x"}});
    QTest::newRow("kept as typed") << "Link"
                                   << " u "
                                   << " n " << true << "Links" << (two + Rows{{" n ", " u "}});
    // Of the 35 letters typed, the first 30 are stored.
    QTest::newRow("name cut to 30") << "Link"
                                    << "u" << longName << true << "Links"
                                    << (two + Rows{{longName.left(30), "u"}});
    QTest::newRow("search") << "Search"
                            << "http://s.test/?q=1"
                            << "S" << true << "Searches" << Rows{{"S", "http://s.test/?q=1"}};
    QTest::newRow("any other mode is a search") << ""
                                                << "u"
                                                << "S" << true << "Searches" << Rows{{"S", "u"}};
    // A refused OK returns false and leaves the section as it was.
    QTest::newRow("no name") << "Link"
                             << "u"
                             << "" << false << "Links" << two;
    QTest::newRow("no url") << "Search"
                            << ""
                            << "n" << false << "Searches" << Rows();
    QTest::newRow("neither") << "Link"
                             << ""
                             << "" << false << "Links" << two;
}

void TestLinkMenus::dialogOk() {
    QFETCH(QString, mode);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(bool, closes);
    QFETCH(QString, section);
    QFETCH(Rows, stored);
    // The fixture loads the link menus only. The search rows start from an empty section, and
    // their menus are filled without any help from load().
    Fixture f(QStringLiteral("Links"), {{"Alpha", "http://a.test/"}, {"beta", "http://b.test/"}});
    f.t.ctx.main.LinkMode = mode;

    QCOMPARE(AddLink::cmdOK_Click(f.t.ctx, url, name), closes);
    if (closes) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
    } else {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.messages[0].text, QStringLiteral("Missing URL or Name!"));
        QCOMPARE(f.t.dialogs.messages[0].buttons, Dialogs::Buttons::Ok);
        QVERIFY(f.t.dialogs.messages[0].title.isEmpty()); // the program's title
    }
    QCOMPARE(f.t.settings.list(kApp, section).value_or(Rows()), stored);
    // The saved list's menus show the store, sorted.
    QStringList names;
    for (const auto& row : stored)
        names << row.first;
    names.sort(Qt::CaseInsensitive);
    const MenuArray& open =
        section == QLatin1String("Links") ? f.t.ctx.main.MnuSubLinks : f.t.ctx.main.MnuSubSearches;
    const MenuArray& remove =
        section == QLatin1String("Links") ? f.t.ctx.main.MnuSubRemoveLink : f.t.ctx.main.MnuSubRemoveSearch;
    QCOMPARE(Fixture::captions(open), names.isEmpty() ? QStringList{QString()} : names);
    QCOMPARE(Fixture::captions(remove), Fixture::captions(open));
}

// A link minimizes the window once and a search twice, so the expected calls tell the two handlers
// apart.
void TestLinkMenus::opening_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("autoList"); // empty: not stored
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    QTest::addColumn<bool>("bar");       // the Auto List bar shown, before the browser
    QTest::newRow("link") << "Links" << kThree << 1 << "1" << QStringList{"minimize"} << "http://b.test/"
                          << false;
    QTest::newRow("empty link entry") << "Links" << Rows() << 0 << "" << QStringList() << "" << false;
    QTest::newRow("search, Auto List on") << "Searches" << kThree << 0 << "1"
                                          << QStringList{"minimize", "minimize"} << "http://a.test/" << true;
    QTest::newRow("search, Auto List off")
        << "Searches" << kThree << 2 << "0" << QStringList{"minimize", "minimize"} << "http://g.test/"
        << false;
    QTest::newRow("search, Auto List unset")
        << "Searches" << kThree << 2 << "" << QStringList{"minimize", "minimize"} << "http://g.test/"
        << false;
    QTest::newRow("empty search entry") << "Searches" << Rows() << 0 << "1" << QStringList() << "" << false;
    // The window is still minimized for an entry without an address; only the browser call is left
    // out.
    QTest::newRow("search, empty address")
        << "Searches" << Rows{{"s", ""}} << 0 << "0" << QStringList{"minimize", "minimize"} << "" << false;
}

void TestLinkMenus::opening() {
    QFETCH(QString, section);
    QFETCH(Rows, rows);
    QFETCH(int, index);
    QFETCH(QString, autoList);
    QFETCH(QStringList, calls);
    QFETCH(QString, opened);
    QFETCH(bool, bar);
    Fixture f(section, rows);
    // An empty value is not written at all, which differs from storing "0".
    if (!autoList.isEmpty())
        f.t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("AutoList"), autoList);
    // Drops what the setup may have recorded, so that only calls made by the click are compared.
    f.t.mainWindow.calls.clear();
    QStringList order;
    // Both hooks write to one list, which is what makes the order of bar and browser visible.
    f.t.mainWindow.onGroupItemAdd = [&] { order << QStringLiteral("bar"); };
    f.t.browser.onOpen = [&](const QString&, IEEvents*) { order << QStringLiteral("browser"); };

    f.links() ? MnuSubLinks_Click(f.t.ctx, index) : MnuSubSearches_Click(f.t.ctx, index);

    QCOMPARE(f.t.mainWindow.calls, calls);
    QCOMPARE(order.contains(QStringLiteral("bar")), bar);
    // The inner parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    if (bar) QCOMPARE(order, (QStringList{"bar", "browser"}));
    if (opened.isEmpty()) {
        QVERIFY(f.t.browser.opened.isEmpty());
    } else {
        QCOMPARE(f.t.browser.opened.size(), 1);
        QCOMPARE(f.t.browser.opened[0].first, opened);
        QCOMPARE(f.t.browser.opened[0].second, BrowserPort::Offline::Off);
    }
}

void TestLinkMenus::addEntriesSetTheModeAndShowTheDialog() {
    TestContext t;
    QStringList shown;
    // The hook runs when the dialog would be shown and loads its texts there. The mode must
    // therefore be set before the dialog is called for, or the captions would come out wrong. Each
    // call adds four strings, eight in all.
    t.mainWindow.onAddLink = [&] {
        const AddLink::Texts texts = AddLink::Form_Load(t.ctx);
        shown << t.ctx.main.LinkMode << texts.caption << texts.urlLabel << texts.nameLabel;
    };
    MnuSubAddLink_Click(t.ctx);
    MnuSubAddSearch_Click(t.ctx);
    QCOMPARE(shown, (QStringList{"Link", "Add New Link", "Link URL:", "Link Name:", "Search",
                                 "Add New Search", "Search URL:", "Search Name:"}));
    // The mode stays for the next dialog.
    QCOMPARE(t.ctx.main.LinkMode, QStringLiteral("Search"));
}

// No GUI application is created. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLinkMenus)
#include "tst_linkmenus.moc"
