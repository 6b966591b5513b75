// Every text of every form fits its control with the desktop's fonts, at 96 dpi and at 144 dpi
// (the program runs itself again with QT_FONT_DPI=144: the font DPI is fixed at start-up).
#include "OperationLog.h"
#include "ProgramInfo.h"
#include "TestContext.h"
#include "bidding/ui/AlarmDialog.h"
#include "bidding/ui/BidFormDialog.h"
#include "feedback/ui/FeedbackDialog.h"
#include "items/GroupItemAdd.h"
#include "items/ItemGrid.h"
#include "items/ui/CommentEditor.h"
#include "items/ui/GroupItemAddBar.h"
#include "mainwindow/LinkMenus.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/AddLinkDialog.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/StatusLine.h"
#include "platform/ui/QtDialogs.h"
#include "ui/GridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>

namespace {

// Names a control in the failure text by class and object name, such as GridView "FBItems".
QString nameOf(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Where a control's text is cut, or empty.
QString cut(const QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* style = w->style();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty()) return {};
        // A wrapping label can always break its lines to suit the width, so it is judged by the
        // height it needs at its present width. Other labels are judged by the width of their one
        // line.
        if (l->wordWrap())
            return l->heightForWidth(l->width()) <= l->height() ? QString() : QStringLiteral("too tall");
        const int need = fm.horizontalAdvance(l->text()), have = l->contentsRect().width();
        return need <= have ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(have);
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        if (b->text().isEmpty()) return {};
        const bool check = qobject_cast<const QCheckBox*>(w);
        // The text starts after the indicator and its spacing: 13 + 6 pixels and an 80 pixel text
        // need 99. Both figures come from the style, which has separate ones for check boxes and
        // radio buttons.
        const int need =
            style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth) +
            style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing) +
            fm.horizontalAdvance(b->text());
        return need <= b->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(b->width());
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty()) return {};
        // The & marks the shortcut letter and takes no room of its own, so it is removed before
        // measuring. The 4 pixels keep the text off the button's edges.
        const int need = fm.horizontalAdvance(QString(b->text()).remove(u'&')) + 4;
        return need <= b->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(b->width());
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        const int need = fm.horizontalAdvance(g->title()) + 8;
        return need <= g->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(g->width());
    }
    // Other kinds of control count as fitting here. Grids are measured by gridCuts, and the item
    // number box in its own test.
    return {};
}

// The place a label's text takes, in the form's coordinates.
QRect textRect(const QLabel* l, const QWidget* form) {
    // Places one line of text as the label's alignment does: a 40 pixel text right-aligned in a
    // 100 pixel label covers 60 to 99. Mapping to the form lets labels with different parents be
    // compared.
    const QSize size(l->fontMetrics().horizontalAdvance(l->text()), l->fontMetrics().height());
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, l->alignment(), size, l->contentsRect());
    return QRect(l->mapTo(form, r.topLeft()), r.size());
}

// Collects every fault before failing, so one run lists them all. The check returns from walk
// alone: the failure is recorded and the calling test goes on.
void walk(QWidget* form) {
    QStringList faults;
    QList<const QLabel*> labels;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        const QString why = cut(w);
        if (!why.isEmpty()) faults << nameOf(w) + QStringLiteral(": ") + why;
        const auto* l = qobject_cast<const QLabel*>(w);
        // Only labels that show on the form can run into each other, since hidden ones may share a
        // place with a visible one. Wrapped labels are left out because textRect measures a single
        // line. The check for cut text above covers hidden controls too.
        if (l && !l->text().isEmpty() && !l->wordWrap() && l->isVisibleTo(form)) labels << l;
    }
    // j starts after i, so each pair is compared once and no label with itself.
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            if (textRect(labels[i], form).intersects(textRect(labels[j], form)))
                faults << nameOf(labels[i]) + QStringLiteral(" runs into ") + nameOf(labels[j]);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// Where a grid's header or cell texts are cut, in its first columns.
QStringList gridCuts(const GridView* grid, int columns) {
    QStringList faults;
    const QAbstractItemModel* m = grid->model();
    const QFontMetrics cells(grid->font());
    // The heading may have a font of its own, so it is measured apart from the cells.
    const QFontMetrics header(grid->horizontalHeader()->font());
    for (int c = 0; c < columns; ++c) {
        // 6 pixels of the column are not available to the text: a 100 pixel column holds 94.
        const int have = grid->columnWidth(c) - 6;
        const QString head = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (header.horizontalAdvance(head) > have) faults << QStringLiteral("header \"%1\"").arg(head);
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString text = m->data(m->index(r, c), Qt::DisplayRole).toString();
            if (cells.horizontalAdvance(text) > have) faults << QStringLiteral("cell \"%1\"").arg(text);
        }
    }
    return faults;
}

// A context with one auction loaded into the grid and selected, for the dialogs that work on the
// selected item. Declare it before the dialog, so that the dialog is destroyed while the context
// still exists.
struct Item {
    Item() {
        OpLog::Open(t.ctx);
        t.ctx.settings.CurrentUser = QStringLiteral("me");
        AuctionItem it;
        it.ItemNum = QStringLiteral("4711");
        it.Title = QStringLiteral("Brass lamp with a long name that wraps in the bid dialog's banner");
        it.EndTime = QStringLiteral("Mar-05-24    3:04:05 PM");
        it.HighBid = QStringLiteral("US $1,010.00");
        it.MinBid = QStringLiteral("US $1,010.50");
        it.Qty = QStringLiteral("1");
        it.ChangeFlags = QStringLiteral("0");
        t.ctx.items.AucItems.append(it);
        // The count is kept apart from the list, so it has to match before the grid is loaded from
        // them.
        t.ctx.items.ItemCount = 1;
        Load_ItemGrid(t.ctx);
        t.ctx.items.SelRow = 1;
    }
    // The destructor's body runs before the members are destroyed, so the log is closed while its
    // context is still alive.
    ~Item() { OpLog::Close(t.ctx); }
    TestContext t;
};

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindow();
    void bidDialog();
    void alarmDialog();
    void aboutBox();
    void commentEditor();
    void addLinkDialog_data();
    void addLinkDialog();
    void feedbackDialog();
    void autoListBar();
    void messageBoxTitles_data();
    void messageBoxTitles();
    void itemBoxAndStatusLine();
};

void TestTextFit::mainWindow() {
    TestContext t;
    TrayIcon tray;
    MainWindow w(t.ctx, tray);
    // The layout is applied before the window is shown, so what is measured is the compact form.
    w.applyLayout(CompactLayout(w.layoutInputs()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    walk(&w);
    // The compact grid's columns fit beside its vertical scroll bar.
    t.ctx.main.ItemGrid.setRows(60);
    // The rows are laid out once the vertical bar shows; what that relayout posted runs too.
    QTRY_VERIFY(w.grid()->verticalScrollBar()->isVisible());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A maximum of 0 means there is nothing to scroll to: the columns fit in the width the
    // vertical bar leaves.
    QCOMPARE(w.grid()->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!w.grid()->horizontalScrollBar()->isVisible());
}

void TestTextFit::bidDialog() {
    Item i;
    BidFormDialog d(i.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    walk(&d);
    // No close box: the dialog ends through its own buttons.
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void TestTextFit::alarmDialog() {
    Item i;
    AlarmDialog d(i.t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    walk(&d);
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void TestTextFit::aboutBox() {
    SplashWindow s;
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    walk(&s);
    // The banner's title is drawn whole.
    const QLabel* banner = nullptr;
    // The banner is found as the label without text, since its title is painted and not set. For
    // the same reason walk does not measure it and the title is checked here.
    for (const QLabel* l : s.findChildren<QLabel*>())
        if (l->text().isEmpty()) banner = l;
    QVERIFY(banner);
    // Room for the title between two squares of this side, less 16 pixels: a banner of 400 x 60
    // gives a side of 48 and 400 - 96 - 16 = 288 pixels.
    const int side = banner->height() - 12;
    const int room = banner->width() - 2 * side - 16;
    QVERIFY(QFontMetrics(SplashWindow::titleFont(room, banner->height())).horizontalAdvance(kProgramTitle) <=
            room);
}

void TestTextFit::commentEditor() {
    Item i;
    CommentEditor c(i.t.ctx);
    // Opens the window itself, so there is no show() before the wait.
    c.openForItem();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    walk(&c);
}

void TestTextFit::addLinkDialog_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("link") << "Link";
    QTest::newRow("search") << "Search";
}

void TestTextFit::addLinkDialog() {
    QFETCH(QString, mode);
    TestContext t;
    // Set before the dialog is constructed, so that it is built for the mode under test.
    t.ctx.main.LinkMode = mode;
    AddLinkDialog d(t.ctx);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    walk(&d);
}

void TestTextFit::feedbackDialog() {
    Item i;
    FeedbackDialog d(i.t.ctx);
    Feedback::State& st = d.state();
    QString page;
    // One arg(n) call fills every %1 in the text. For n = 1 the user is oldclocks_1, the item
    // 305099001011 and the transaction 771001.
    for (int n = 0; n < 3; ++n)
        page += QStringLiteral("<input name=\"ouser%1\" Value=\"oldclocks_%1\">"
                               "<input name=\"i%1\" value=\"30509900101%1\">"
                               "<input name=\"transactid%1\" value=\"77100%1\">"
                               "<td>30509900101%1</td><td><a>A long item title number %1</a></td>")
                    .arg(n);
    // Without this check a page that failed to parse would leave the grid without rows, and the
    // width checks on its cells would pass with nothing to measure.
    QCOMPARE(Feedback::ParseTransactions(st, page), 3);
    Feedback::Load_Transactions(st);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    walk(&d);
    const auto* grid = d.findChild<GridView*>(QStringLiteral("FBItems"));
    QVERIFY(grid);
    const QStringList faults = gridCuts(grid, 4);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The columns still fit the grid beside its scroll bar.
    int total = 0;
    for (int c = 0; c < 5; ++c)
        total += grid->columnWidth(c);
    // All five columns count towards the total, though only the texts of the first four are
    // measured. One pixel over is tolerated.
    QVERIFY(total <= grid->viewport()->width() + 1);
}

// A 12-digit number and "Item Listed" beside it, each whole, neither running into the other.
void TestTextFit::autoListBar() {
    TestContext t;
    // Nothing is really added: the callback answers Ended for any number.
    GroupItemAddBar bar(t.ctx, [](Context&, const QString&) { return AddOutcome::Ended; });
    bar.showBar();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.core().AddItemToList(QStringLiteral("305100000912"));
    QVERIFY(bar.labItemListed()->isVisible());
    QCOMPARE(bar.labNum()->text(), QStringLiteral("305100000912"));
    walk(&bar);
    // The same number a second time brings up the other label, so the order of the two calls
    // matters. The bar is walked in each state because walk compares only the labels then showing.
    bar.core().AddItemToList(QStringLiteral("305100000912"));
    QVERIFY(bar.labNotListed()->isVisible());
    walk(&bar);
}

void TestTextFit::messageBoxTitles_data() {
    QTest::addColumn<QString>("title");
    // The last title is empty and exercises the fallback in titleOr. Its row is given a name of
    // its own so that it can be told apart in the results.
    for (const char* title : {"Add My Listings", "Invalid Password", "Delete Auction Item(s)",
                              "Item List Not Saved", "Delete Search Name", "User Added", ""})
        QTest::newRow(*title ? title : "the program's title") << QString::fromLatin1(title);
}

// The window manager cuts a title wider than its box: each box is as wide as its whole title
// in the title bar's bold face, with room for the title bar's buttons.
void TestTextFit::messageBoxTitles() {
    QFETCH(QString, title);
    TestContext t;
    QtDialogs dialogs(kProgramTitle);
    int width = 0;
    QString shown;
    // message() does not return until its box is closed, so the box has to be measured and closed
    // from inside its event loop. The timer is therefore started before the call.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up yet on an early tick; the next one, 10 ms later, looks again.
        if (!box || !box->isVisible()) return;
        poll->stop();
        width = box->width();
        shown = box->windowTitle();
        box->done(QMessageBox::Ok);
    });
    poll->start(10);
    Dialogs::Message m;
    m.title = title;
    m.text = QStringLiteral("Ok?");
    dialogs.message(m);
    // The timer's parent is the test object, which outlives this row, and its handler refers to
    // local variables. It must be gone before they are.
    delete poll;
    QCOMPARE(shown, dialogs.titleOr(title));
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(shown) + QtDialogs::kTitleBarExtra,
             qPrintable(QStringLiteral("%1 px for \"%2\"").arg(width).arg(shown)));
}

// "Item #" shows a 12-digit number whole; a message longer than the status line ends in "…"
// and shows whole as the line's tooltip.
void TestTextFit::itemBoxAndStatusLine() {
    TestContext t;
    TrayIcon tray;
    MainWindow w(t.ctx, tray);
    w.applyLayout(CompactLayout(w.layoutInputs()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit* box = w.itemNumBox();
    box->setText(QStringLiteral("305100000912"));
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    // The text needs the frame on both sides and 4 pixels more: 84 pixels of text in a 2 pixel
    // frame need 84 + 4 + 4 = 92.
    QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame + 4 <= box->width());

    const QString shortText = QStringLiteral("Download Completed....");
    t.status.setText(shortText);
    QCOMPARE(w.msgLab()->text(), shortText);
    // A text that fits leaves the label's usual tooltip in place; only a shortened one replaces
    // it.
    QCOMPARE(w.msgLab()->toolTip(), QStringLiteral("Click to Change Categories"));
    const QString longText =
        QStringLiteral("Error # 500 - Internal Server Error while refreshing item 305100000912, "
                       "the site did not answer as it should");
    t.status.setText(longText);
    QVERIFY(w.msgLab()->text().endsWith(QChar(0x2026)));
    // The ellipsis is a single character, so chopping one leaves the part that was kept, which
    // must be the unchanged start of the message.
    QVERIFY(longText.startsWith(w.msgLab()->text().chopped(1)));
    QCOMPARE(w.msgLab()->toolTip(), longText);
    // Walked while the long message is up, so the shortened text is itself checked against the
    // label's width.
    walk(&w);
}

// Written out in place of QTEST_MAIN because the font DPI must be in the environment before
// QApplication is constructed.
int main(int argc, char** argv) {
    // Marks the second run. It keeps the 144 it was given and starts no further run; without the
    // mark each run would start another.
    const bool again = qEnvironmentVariableIsSet("TQ_TEXTFIT_AGAIN");
    if (!again) qputenv("QT_FONT_DPI", "96");
    int failed = 0;
    {
        QApplication app(argc, argv);
        TestTextFit test;
        failed = QTest::qExec(&test, argc, argv);
        if (!again) {
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TQ_TEXTFIT_AGAIN"), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"));
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            // The arguments after the program's name are passed on, so a choice of test functions
            // holds for both runs.
            run.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
            // A second run that does not start, crashes or takes more than 300000 ms (five
            // minutes) counts as one failure. Otherwise its exit code is its own number of
            // failures.
            if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit)
                failed += 1;
            else
                failed += run.exitCode();
        }
    }
    // The sum of both runs: two failures at 96 dpi and one at 144 return 3, and 0 means that both
    // passed.
    return failed;
}

#include "tst_textfit.moc"
