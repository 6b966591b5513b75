/*
 * Checks the category commands, whose state lives in the Categories section of the settings store:
 * each key is a name, and "1" marks the current one. A Fixture fills that section and builds the
 * menus from it; tests then add items, call the menu handlers and compare the menus, store, window
 * caption and item list with each other. Dialog answers are queued beforehand. Further tests cover
 * names the list file cannot hold, categories recovered from the items, and commands refused
 * during a download or a bid.
 */
#include "Settings.h"
#include "TestContext.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"

#include "TinyHttpServer.h"
#include "platform/NetworkSession.h"
#include "platform/TransferChannel.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {

const QString kApp = QStringLiteral("TQRev12");
const QString kSection = QStringLiteral("Categories");

struct Fixture {
    // pairs: name, value, in store order
    explicit Fixture(const QList<QPair<QString, QString>>& categories = {{"General", "1"},
                                                                         {"Closed Items", "0"}}) {
        // Set before the menus are loaded, because the load writes the window caption and that
        // includes the user's name.
        t.ctx.settings.CurrentUser = QStringLiteral("buyer1");
        for (const auto& [name, value] : categories)
            t.settings.setValue(kApp, kSection, name, value);
        // The store must be complete by now, as the menus are built from its rows and do not
        // follow later changes until the next load.
        Load_Categories_Menu(t.ctx);
    }
    // Appends to the list in memory only. The grid and the list file stay as they are until a test
    // loads the one or saves the other.
    void add(const QString& category, const QString& num) {
        AuctionItem a;
        a.ItemNum = num;
        a.Title = QStringLiteral("Title ") + num;
        a.Category = category;
        a.ChangeFlags = QStringLiteral("0");
        a.EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() + 3600'000);
        t.ctx.items.AucItems.append(a);
        // Slot 0 is not an item, so the count is one less than the size. The first item added
        // lands at index 1 and makes the count 1.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
    // Entry i of the result is menu entry i, so a position found in this list can be passed to the
    // click handlers as an index.
    QStringList captions(const MenuArray& m) const {
        QStringList out;
        for (int i = 0; i < m.count(); ++i)
            out << m.caption(i);
        return out;
    }
    // Returns every ticked entry and not just the first, so that two ticks at once, or none, make
    // a comparison fail.
    QStringList checked() const {
        QStringList out;
        const MenuArray& m = t.ctx.main.MnuSubSelectAucCat;
        for (int i = 0; i < m.count(); ++i)
            if (m.checked(i)) out << m.caption(i);
        return out;
    }
    // An absent key gives nullopt, which keeps a deleted category apart from one that is stored
    // with "0".
    std::optional<QString> stored(const QString& name) const {
        return t.settings.value(kApp, kSection, name);
    }
    QStringList itemNums() const {
        QStringList out;
        for (int i = 1; i <= t.ctx.items.ItemCount; ++i)
            out << t.ctx.items.AucItems[i].ItemNum;
        return out;
    }
    // Goes through GridIndex, which maps a grid row to an item's index in the list. Rows start at
    // 1 because row 0 holds no item.
    QStringList shownNums() {
        QStringList out;
        for (int r = 1; r <= t.ctx.items.GridCount; ++r)
            out << t.ctx.items.AucItems[t.ctx.items.GridIndex[r]].ItemNum;
        return out;
    }
    int indexOf(const QString& name) const { return captions(t.ctx.main.MnuSubSelectAucCat).indexOf(name); }
    QString caption(const QString& category) const {
        return QStringLiteral("Tessaly Quillon II  -  User: buyer1  -  Category: ") + category;
    }

    TestContext t;
};

using Rows = QList<QPair<QString, QString>>;

// Answers like the scripted dialogs, and meanwhile a bid gets under way.
class BidStartsWhileAsking : public ScriptedDialogs {
public:
    explicit BidStartsWhileAsking(Context& ctx) : ctx_(ctx) {}
    // The bid becomes pending after the command has put its question but before it gets the
    // answer. A check made only before asking would miss this, so the command has to look again
    // afterwards.
    Answer message(const Message& m) override {
        ctx_.bidding.BidPending = true;
        return ScriptedDialogs::message(m);
    }

private:
    Context& ctx_;
};

} // namespace

class TestCategories : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadMenus_data();
    void loadMenus();
    void emptySectionKeepsTheMenus();
    void sortIgnoresCase_data();
    void sortIgnoresCase();
    void selectWritesTheStoreAndRebuilds();
    void selectEndsAFlash();
    void busyRefusesEveryCommand_data();
    void busyRefusesEveryCommand();
    void nextCategoryWraps();
    void add_data();
    void add();
    void deleteCurrentCategory();
    void deleteCategoryBeforeTheCurrentOne();
    void deleteRefused_data();
    void deleteRefused();
    void nameTheListCannotHoldIsRefused();
    void categoryKeepsItsItemsThroughTheList_data();
    void categoryKeepsItsItemsThroughTheList();
    void categoriesTheListNamesAreStored_data();
    void categoriesTheListNamesAreStored();
};

void TestCategories::nameTheListCannotHoldIsRefused() {
    Fixture f;
    // The check mark occurs twice in this name and must be named once. The three characters
    // reported are the two letters and the mark that the list's code page lacks.
    f.t.dialogs.inputs = QStringList{QString::fromUtf8("Kitchen \u2713 \u0141\u00f3d\u017a \u2713")};
    MnuSubAddAucCat_Click(f.t.ctx);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages[0].title, QStringLiteral("Text Not Saved"));
    // Each once, in their order; the code page's own letters (ó) are not named.
    QCOMPARE(f.t.dialogs.messages[0].text,
             QString::fromUtf8("These characters cannot be kept in the item list: \u2713\u0141\u017a"));
    // The whole name is turned down. No altered spelling of it is stored, and the current category
    // stays as it was.
    QCOMPARE(f.captions(f.t.ctx.main.MnuSubSelectAucCat), QStringList({"Closed Items", "General"}));
    QCOMPARE(CurrentCategoryName(f.t.ctx), QStringLiteral("General"));
}

void TestCategories::categoryKeepsItsItemsThroughTheList_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Caf\u00e9") << QString::fromUtf8("Caf\u00e9");
    // Kept whole by the settings (an older entry), held with "?" by the list.
    QTest::newRow("\u0141\u00f3d\u017a") << QString::fromUtf8("\u0141\u00f3d\u017a");
    QTest::newRow("Kitchen \u2713") << QString::fromUtf8("Kitchen \u2713");
}

void TestCategories::categoryKeepsItsItemsThroughTheList() {
    QFETCH(QString, name);
    // The store is written directly, which gets round the check that the Add command makes and so
    // allows names that the list cannot hold.
    Fixture f({{"General", "0"}, {"Closed Items", "0"}, {name, "1"}});
    Context& ctx = f.t.ctx;
    f.add(name, "1");
    f.add("General", "2");
    f.add(name, "3");
    QVERIFY(Save_Auction_Items(ctx, false));
    // From here on the items carry the list's form of the category, for example "?ód?", while the
    // menu still has the full name. Finding the items means comparing the two in the form the list
    // uses.
    Load_Auction_Items(ctx);
    Load_ItemGrid(ctx);
    QCOMPARE(CurrentCategoryName(ctx), name);
    QCOMPARE(f.shownNums(), QStringList({"1", "3"}));
    // Delete Category finds them too.
    f.t.dialogs.answers << Dialogs::Answer::Yes;
    MnuSubDeleteAucCat_Click(ctx, f.indexOf(name));
    // Loading again shows that the deletion reached the list file and not only the items in
    // memory.
    Load_Auction_Items(ctx);
    QCOMPARE(f.itemNums(), QStringList({"2"}));
}

void TestCategories::categoriesTheListNamesAreStored_data() {
    QTest::addColumn<Rows>("store");
    QTest::addColumn<QStringList>("listed"); // the items' categories, in list order
    QTest::addColumn<Rows>("after");         // the section afterwards, in store order
    QTest::addColumn<QString>("current");
    // Names are added in the order in which the items first mention them, each one once and with
    // "0". As none is marked, the current one is the first in the sorted menu: "Closed Items" and
    // not "Lamps".
    QTest::newRow("all lost") << Rows{} << QStringList{"Lamps", "General", "Lamps", "Closed Items"}
                              << Rows{{"Lamps", "0"}, {"General", "0"}, {"Closed Items", "0"}}
                              << "Closed Items";
    // Rows already in the store keep their place and their mark. Only "Books" is missing, and
    // although two items name it, it is added once at the end.
    QTest::newRow("one lost") << Rows{{"General", "1"}, {"Closed Items", "0"}}
                              << QStringList{"General", "Books", "Books"}
                              << Rows{{"General", "1"}, {"Closed Items", "0"}, {"Books", "0"}} << "General";
    QTest::newRow("none lost") << Rows{{"General", "0"}, {"Books", "1"}} << QStringList{"Books", "General"}
                               << Rows{{"General", "0"}, {"Books", "1"}} << "Books";
    // The list holds "?" where the settings keep the name whole: the same category.
    QTest::newRow("the list's form of a name")
        << Rows{{QString::fromUtf8("\u0141\u00f3d\u017a"), "1"}}
        << QStringList{QString::fromUtf8("?\u00f3d?")}
        << Rows{{QString::fromUtf8("\u0141\u00f3d\u017a"), "1"}} << QString::fromUtf8("\u0141\u00f3d\u017a");
    // An empty category adds no row, so no menu entry without a name appears.
    QTest::newRow("an item without a category")
        << Rows{{"General", "1"}} << QStringList{QString(), "General"} << Rows{{"General", "1"}} << "General";
}

// A settings file lost or damaged may no longer hold the categories the items are in: the start
// takes them from the list before the menus are built, so every item can be shown.
void TestCategories::categoriesTheListNamesAreStored() {
    QFETCH(Rows, store);
    QFETCH(QStringList, listed);
    QFETCH(Rows, after);
    QFETCH(QString, current);
    // Builds the menus from the incomplete store. They are loaded a second time below, after the
    // missing names have been added.
    Fixture f(store);
    Context& ctx = f.t.ctx;
    for (int i = 0; i < listed.size(); ++i)
        f.add(listed[i], QString::number(1001 + i));
    AddListedCategories(ctx);
    // Compared before any menu click, since selecting a category rewrites the marks in this
    // section.
    QCOMPARE(ListSection(ctx, kApp, kSection).value_or(SettingsList()), after);
    Load_Categories_Menu(ctx);
    QCOMPARE(CurrentCategoryName(ctx), current);
    // Each category shows its items; together they are the whole list but for one in no category.
    QStringList shown;
    for (int i = 0; i < ctx.main.MnuSubSelectAucCat.count(); ++i) {
        MnuSubSelectAucCat_Click(ctx, i);
        shown += f.shownNums();
    }
    QStringList expected;
    // An item without a category belongs to no menu entry, so it is left out here.
    for (int i = 0; i < listed.size(); ++i)
        if (!listed[i].isEmpty()) expected << QString::number(1001 + i);
    // The numbers were collected category by category, while the expected ones are in list order.
    // All have four digits, so sorting them as text is enough.
    shown.sort();
    QCOMPARE(shown, expected);
}

void TestCategories::loadMenus_data() {
    QTest::addColumn<Rows>("store");
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<QString>("current");
    QTest::newRow("one marked") << Rows{{"General", "0"}, {"Closed Items", "0"}, {"Books", "1"}}
                                << QStringList{"Books", "Closed Items", "General"} << "Books";
    // The fallback is the first entry of the sorted menu and not the first row of the store, which
    // would be "General".
    QTest::newRow("none marked: first") << Rows{{"General", "0"}, {"Closed Items", "0"}}
                                        << QStringList{"Closed Items", "General"} << "Closed Items";
    // Later means later in the sorted menu. "Zoo" is stored before "apple" but sorts after it, and
    // so it wins.
    QTest::newRow("two marked: later") << Rows{{"Zoo", "1"}, {"apple", "1"}, {"Banana", "0"}}
                                       << QStringList{"apple", "Banana", "Zoo"} << "Zoo";
    QTest::newRow("single") << Rows{{"General", "1"}} << QStringList{"General"} << "General";
}

void TestCategories::loadMenus() {
    QFETCH(Rows, store);
    QFETCH(QStringList, sorted);
    QFETCH(QString, current);
    Fixture f(store);
    const MainState& m = f.t.ctx.main;
    QCOMPARE(f.captions(m.MnuSubSelectAucCat), sorted);
    QCOMPARE(f.captions(m.MnuSubDeleteAucCat), sorted);
    QCOMPARE(f.captions(m.MnuSubPopupCats), sorted);
    // The current category is an index into the sorted menu, so it changes its meaning whenever
    // the menu is rebuilt.
    QCOMPARE(int(f.t.ctx.items.CurCategory), sorted.indexOf(current));
    QCOMPARE(CurrentCategoryName(f.t.ctx), current);
    QCOMPARE(f.checked(), QStringList{current});
    QCOMPARE(m.Caption.text(), f.caption(current));
    // Loading never writes.
    for (const auto& [name, value] : store)
        QCOMPARE(f.stored(name), std::optional<QString>(value));

    // A reload with fewer categories removes the extra entries.
    for (int i = 1; i < sorted.size(); ++i)
        f.t.settings.remove(kApp, kSection, sorted[i]);
    // Only the first name is left in the store. The index must come down to 0 even where it
    // pointed at an entry that is now gone, such as "Zoo" at 2.
    Load_Categories_Menu(f.t.ctx);
    QCOMPARE(f.captions(m.MnuSubPopupCats), QStringList{sorted[0]});
    QCOMPARE(f.t.ctx.items.CurCategory, qint16(0));
}

void TestCategories::emptySectionKeepsTheMenus() {
    Fixture f({{"B", "0"}, {"A", "0"}, {"C", "1"}});
    f.t.settings.remove(kApp, kSection, "A");
    f.t.settings.remove(kApp, kSection, "B");
    f.t.settings.remove(kApp, kSection, "C");
    // Replaces the real caption so that any rewrite by the next load would be seen.
    f.t.ctx.main.Caption.setText("kept");
    // With no rows to build from, the load leaves menus, index and caption as they are. "C"
    // therefore stays current at index 2, although its row is gone.
    Load_Categories_Menu(f.t.ctx);
    QCOMPARE(f.captions(f.t.ctx.main.MnuSubSelectAucCat), QStringList({"A", "B", "C"}));
    QCOMPARE(f.t.ctx.items.CurCategory, qint16(2));
    QCOMPARE(f.t.ctx.main.Caption.text(), QStringLiteral("kept"));

    // A fresh window without categories: one empty entry.
    TestContext t;
    Load_Categories_Menu(t.ctx);
    // The menu keeps one entry even when there are no categories, so index 0 stays valid and the
    // current name is simply empty.
    QCOMPARE(t.ctx.main.MnuSubSelectAucCat.count(), 1);
    QCOMPARE(CurrentCategoryName(t.ctx), QString());
}

void TestCategories::sortIgnoresCase_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("sorted");
    // Comparing by character code would put "Banana" first, because capitals come before small
    // letters there.
    QTest::newRow("lower case first") << QStringList{"Banana", "apple"} << QStringList{"apple", "Banana"};
    QTest::newRow("defaults") << QStringList{"General", "Closed Items"}
                              << QStringList{"Closed Items", "General"};
    // "ABC" and "abc" count as equal, so the sort must be stable and leave them in the order they
    // came in.
    QTest::newRow("equal apart from case keep order")
        << QStringList{"b", "ABC", "abc", "a"} << QStringList{"a", "ABC", "abc", "b"};
    QTest::newRow("one row") << QStringList{"z"} << QStringList{"z"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestCategories::sortIgnoresCase() {
    QFETCH(QStringList, keys);
    QFETCH(QStringList, sorted);
    TestContext t;
    SettingsList rows;
    for (const QString& k : keys)
        rows.append({k, k + QStringLiteral("-value")});
    SettingsList& back = Sort_Menu(t.ctx, rows);
    // The addresses are compared: the list is sorted in place and the returned reference is that
    // same list, not a copy.
    QCOMPARE(&back, &rows);
    QStringList got;
    for (const auto& [key, value] : rows) {
        got << key;
        QCOMPARE(value, key + QStringLiteral("-value")); // whole rows move
    }
    QCOMPARE(got, sorted);
}

void TestCategories::selectWritesTheStoreAndRebuilds() {
    Fixture f({{"General", "1"}, {"Closed Items", "0"}, {"Books", "0"}});
    f.add("General", "1");
    f.add("Books", "2");
    Load_ItemGrid(f.t.ctx);
    QCOMPARE(f.shownNums(), QStringList{"1"});

    // The menu is sorted, so the index is looked up by name. "Books" is entry 0 here even though
    // it was stored last.
    MnuSubSelectAucCat_Click(f.t.ctx, f.indexOf("Books"));
    QCOMPARE(CurrentCategoryName(f.t.ctx), QStringLiteral("Books"));
    QCOMPARE(f.checked(), QStringList{"Books"});
    QCOMPARE(f.stored("Books"), std::optional<QString>("1"));
    QCOMPARE(f.stored("General"), std::optional<QString>("0"));
    QCOMPARE(f.stored("Closed Items"), std::optional<QString>("0"));
    QCOMPARE(f.t.ctx.main.Caption.text(), f.caption("Books"));
    // The grid was not loaded again by the test, so the click itself must have rebuilt it for the
    // new category.
    QCOMPARE(f.shownNums(), QStringList{"2"});

    // An index with no entry changes nothing.
    MnuSubSelectAucCat_Click(f.t.ctx, 7);
    QCOMPARE(CurrentCategoryName(f.t.ctx), QStringLiteral("Books"));
}

void TestCategories::selectEndsAFlash() {
    Fixture f;
    f.add("General", "1");
    f.add("General", "2");
    Context& ctx = f.t.ctx;
    Load_ItemGrid(ctx);
    GridModel& grid = ctx.main.ItemGrid;
    // Paints row 2 the way a flash in progress would leave it.
    for (int c = 1; c <= 5; ++c) {
        grid.setRow(2);
        grid.setCol(c);
        grid.setCellBackColor(255u);
    }
    ctx.bidding.FlashOn = true;
    ctx.bidding.FlashRow = 2;
    // Differs both from the colour just painted and from no colour at all, so if either were left
    // behind the loop at the end would find it.
    ctx.bidding.FlashSavedColor = 65535u;
    f.t.status.setText("before");
    // "General" is already current. Selecting it again must still end the flash and rebuild the
    // grid.
    MnuSubSelectAucCat_Click(ctx, f.indexOf("General"));
    QVERIFY(!ctx.bidding.FlashOn);
    // The flash was ended before the rebuild, so the rebuild's click selects row 1 again.
    QCOMPARE(ctx.items.SelRow, qint16(1));
    QCOMPARE(f.t.status.text(), QString()); // row 1's comment
    for (int c = 1; c <= 5; ++c)
        QCOMPARE(grid.backColor(2, c), GridModel::Color());
}

void TestCategories::busyRefusesEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("dlBusy");
    for (const char* c : {"select", "add", "delete", "next"}) {
        QTest::addRow("%s, download", c) << c << true;
        QTest::addRow("%s, refresh", c) << c << false;
    }
}

void TestCategories::busyRefusesEveryCommand() {
    QFETCH(QString, command);
    QFETCH(bool, dlBusy);
    Fixture f({{"General", "1"}, {"Closed Items", "0"}, {"Books", "0"}});
    f.add("Books", "9");
    Context& ctx = f.t.ctx;
    // The busy state lasts as long as one of these objects exists. They are declared out here so
    // that it holds until the end of the test; inside the branch the command would find the
    // channel free again.
    std::optional<PageChannel::Lease> lease;
    std::optional<PageChannel::RunLease> run;
    if (dlBusy)
        lease.emplace(ctx);
    else
        run.emplace(ctx);
    // Answers are ready for every question. A command that was not refused would go through and
    // change something, instead of stopping at a dialog.
    f.t.dialogs.inputs << "New";
    f.t.dialogs.answers << Dialogs::Answer::Yes;
    // Entry 0 is "Books" and not the current "General", so a selection that got through would show
    // in the name and in the store.
    if (command == u"select") MnuSubSelectAucCat_Click(ctx, 0);
    if (command == u"add") MnuSubAddAucCat_Click(ctx);
    if (command == u"delete") MnuSubDeleteAucCat_Click(ctx, f.indexOf("Books"));
    if (command == u"next") Change_Category_Click(ctx);
    QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("General"));
    QCOMPARE(f.stored("General"), std::optional<QString>("1"));
    QCOMPARE(f.stored("Books"), std::optional<QString>("0"));
    QCOMPARE(f.stored("New"), std::nullopt);
    QCOMPARE(f.itemNums(), QStringList{"9"});
    // The refusal comes before any question, so the user is not asked for something that is then
    // ignored.
    QVERIFY(f.t.dialogs.prompts.isEmpty());
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestCategories::nextCategoryWraps() {
    Fixture f({{"A", "0"}, {"B", "1"}, {"C", "0"}});
    Change_Category_Click(f.t.ctx);
    // The step follows the sorted menu. From "B" it goes to "C", and from that last entry back to
    // index 0.
    QCOMPARE(CurrentCategoryName(f.t.ctx), QStringLiteral("C"));
    Change_Category_Click(f.t.ctx);
    QCOMPARE(CurrentCategoryName(f.t.ctx), QStringLiteral("A"));
    QCOMPARE(f.stored("A"), std::optional<QString>("1"));
    QCOMPARE(f.stored("C"), std::optional<QString>("0"));
}

void TestCategories::add_data() {
    QTest::addColumn<QStringList>("answer"); // empty: Cancel
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("current");
    QTest::newRow("new name") << QStringList{"books"} << QStringList{"books", "Closed Items", "General"}
                              << "books";
    // Neither trimmed nor checked for a slash. The leading blank makes it sort before the other
    // names.
    QTest::newRow("taken as typed") << QStringList{" Odd/Name "}
                                    << QStringList{" Odd/Name ", "Closed Items", "General"} << " Odd/Name ";
    QTest::newRow("existing name") << QStringList{"Closed Items"} << QStringList{"Closed Items", "General"}
                                   << "Closed Items";
    // No second entry is made. The existing category becomes current and keeps the spelling it is
    // stored under.
    QTest::newRow("existing apart from case")
        << QStringList{"closed items"} << QStringList{"Closed Items", "General"} << "Closed Items";
    // An empty answer has the same effect as Cancel, so a category without a name cannot be
    // created this way.
    QTest::newRow("empty answer") << QStringList{""} << QStringList{"Closed Items", "General"} << "General";
    QTest::newRow("cancel") << QStringList{} << QStringList{"Closed Items", "General"} << "General";
}

void TestCategories::add() {
    QFETCH(QStringList, answer);
    QFETCH(QStringList, menu);
    QFETCH(QString, current);
    Fixture f;
    // Any recognisable number will do. It lets the recorded window call below be matched to the
    // main window.
    f.t.ctx.main.MainHwnd = 42;
    f.t.dialogs.inputs = answer;
    MnuSubAddAucCat_Click(f.t.ctx);
    QCOMPARE(f.t.dialogs.prompts, QStringList{"Enter New Category Name."});
    QCOMPARE(f.t.window.calls, (QList<QPair<WindowHandle, int>>{{42, 0}}));
    QCOMPARE(f.captions(f.t.ctx.main.MnuSubSelectAucCat), menu);
    QCOMPARE(CurrentCategoryName(f.t.ctx), current);
    QCOMPARE(f.checked(), QStringList{current});
    QCOMPARE(f.t.ctx.main.Caption.text(), f.caption(current));
    QCOMPARE(f.stored(current), std::optional<QString>("1"));
    const auto rows = f.t.settings.list(kApp, kSection).value_or(SettingsList());
    // Adding a name that exists must not leave a second row, and the loop after this allows a "1"
    // for the current category alone.
    QCOMPARE(rows.size(), menu.size());
    for (const auto& [name, value] : rows)
        QCOMPARE(value, QString::fromLatin1(name == current ? "1" : "0"));
}

void TestCategories::deleteCurrentCategory() {
    Fixture f({{"General", "0"}, {"Closed Items", "0"}, {"Zebra", "1"}, {"Books", "0"}});
    Context& ctx = f.t.ctx;
    f.add("Zebra", "1");
    f.add("Books", "2");
    f.add("Zebra", "3");
    // Differs from the deleted category only in its case. This item survives, so items are matched
    // exactly even though sorting and adding ignore case.
    f.add("zebra", "4");
    f.add("General", "5");
    Load_ItemGrid(ctx);
    const int index = f.indexOf("Zebra");
    // Sorted, the names are Books, Closed Items, General and Zebra, so the category to delete is
    // both the last entry and the current one.
    QCOMPARE(index, 3);
    QCOMPARE(int(ctx.items.CurCategory), index);
    f.t.dialogs.answers << Dialogs::Answer::Yes;

    MnuSubDeleteAucCat_Click(ctx, index);

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages[0];
    QCOMPARE(m.text, QStringLiteral("WARNING! ALL AUCTION ITEMS IN THIS CATEGORY WILL BE DELETED. \r\n\r\n"
                                    "DELETE CATEGORY \"Zebra\""));
    QCOMPARE(m.title, QStringLiteral("Delete Category"));
    QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    // No is the default button, so pressing Enter by accident deletes nothing.
    QCOMPARE(m.defaultButton, Dialogs::Answer::No);
    QVERIFY(m.systemModal);

    QCOMPARE(f.itemNums(), QStringList({"2", "4", "5"}));
    Load_Auction_Items(ctx); // the file holds the same
    QCOMPARE(f.itemNums(), QStringList({"2", "4", "5"}));
    QCOMPARE(f.t.status.text(), QStringLiteral("Category Deleted...."));
    QCOMPARE(f.captions(ctx.main.MnuSubDeleteAucCat), QStringList({"Books", "Closed Items", "General"}));
    QCOMPARE(f.stored("Zebra"), std::nullopt);
    // Index 3 no longer exists after the deletion. The first entry takes over and is marked in the
    // store, so the choice holds after the next load.
    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("Books"));
    QCOMPARE(f.stored("Books"), std::optional<QString>("1"));
    QCOMPARE(f.checked(), QStringList{"Books"});
    QCOMPARE(ctx.main.Caption.text(), f.caption("Books"));
}

void TestCategories::deleteCategoryBeforeTheCurrentOne() {
    Fixture f({{"General", "1"}, {"Closed Items", "0"}, {"Books", "0"}});
    Context& ctx = f.t.ctx;
    f.add("General", "1");
    f.add("Books", "2");
    f.add("General", "3");
    Load_ItemGrid(ctx);
    f.t.dialogs.answers << Dialogs::Answer::Yes;
    MnuSubDeleteAucCat_Click(ctx, f.indexOf("Books"));
    QCOMPARE(CurrentCategoryName(ctx), QStringLiteral("General"));
    // "General" was entry 2 and moves up to 1 once "Books", entry 0, is gone. Keeping the old
    // index would point past the end of the menu.
    QCOMPARE(ctx.items.CurCategory, qint16(1));
    QCOMPARE(f.checked(), QStringList{"General"});
    QCOMPARE(f.shownNums(), QStringList({"1", "3"}));
    QCOMPARE(f.stored("General"), std::optional<QString>("1"));
}

void TestCategories::deleteRefused_data() {
    QTest::addColumn<Rows>("store");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // "pending", "channel": the bid states
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("asks");
    const Rows three{{"General", "1"}, {"Closed Items", "0"}, {"Books", "0"}};
    // "Closed Items" is protected by name and gives a message, while the last remaining category
    // is refused without one. Neither case gets as far as the question.
    QTest::newRow("Closed Items") << three << "Closed Items"
                                  << ""
                                  << "You Can not Delete This Category !" << false;
    QTest::newRow("the only one") << Rows{{"Books", "1"}} << "Books"
                                  << ""
                                  << "" << false;
    QTest::newRow("answer No") << three << "Books"
                               << "no"
                               << "" << true;
    QTest::newRow("bid pending") << three << "Books"
                                 << "pending"
                                 << "Please Try Later! A Bid is Pending...." << false;
    QTest::newRow("bid channel busy") << three << "Books"
                                      << "channel"
                                      << "Please Try Later! A Bid is Pending...." << false;
    // The only bid case in which the question is shown: the user answers Yes, but by then a bid is
    // pending and the deletion is dropped.
    QTest::newRow("bid started while asking") << three << "Books"
                                              << "late"
                                              << "Please Try Later! A Bid is Pending...." << true;
}

void TestCategories::deleteRefused() {
    QFETCH(Rows, store);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    Fixture f(store);
    Context& ctx = f.t.ctx;
    // Puts an item in the category, so a deletion that went through would also show as a missing
    // item.
    f.add(name, "7");
    ctx.bidding.BidPending = refusal == u"pending";

    // A bid request that has not been answered yet.
    TinyHttpServer server;
    TinyHttpServer::Reply stalled;
    // The server holds back its reply, which keeps the request under way for as long as the test
    // needs it.
    stalled.stall = true;
    server.route("/bid", stalled);
    NetworkSession session;
    if (refusal == u"channel") {
        // BidPending stays false in this case. The open transfer alone has to be enough for the
        // command to refuse.
        ctx.bidding.ITC3 = std::make_unique<TransferChannel>(session);
        QVERIFY(ctx.bidding.ITC3->get(server.url("/bid")));
    }
    BidStartsWhileAsking lateDialogs(ctx);
    ScriptedDialogs& dialogs = refusal == u"late" ? lateDialogs : f.t.dialogs;
    ctx.ports.dialogs = &dialogs;
    // Yes is queued in every case but one, so a refusal there comes from the state of the program
    // and not from the answer.
    dialogs.answers << (refusal == u"no" ? Dialogs::Answer::No : Dialogs::Answer::Yes);

    MnuSubDeleteAucCat_Click(ctx, f.indexOf(name));

    QTEST(f.t.status.text(), "status");
    QTEST(!dialogs.messages.isEmpty(), "asks");
    QCOMPARE(f.itemNums(), QStringList{"7"});
    QVERIFY(f.stored(name).has_value());
    QCOMPARE(f.captions(ctx.main.MnuSubDeleteAucCat).size(), store.size());
    // The channel belongs to the context, which outlives the session and the server declared after
    // it. The transfer is cancelled and the channel released here, while both still exist.
    if (ctx.bidding.ITC3) ctx.bidding.ITC3->cancel();
    ctx.bidding.ITC3.reset();
}

QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"
