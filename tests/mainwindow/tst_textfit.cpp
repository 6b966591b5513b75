// Every text of every form fits its control with the desktop's fonts, at 96 dpi and at 144 dpi
// (the program runs itself again with QT_FONT_DPI=144: the font DPI is fixed at start-up).
#include "TestContext.h"
#include "bidding/ui/AlarmDialog.h"
#include "bidding/ui/BidFormDialog.h"
#include "items/ItemGrid.h"
#include "items/ui/CommentEditor.h"
#include "items/ui/GridView.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "OperationLog.h"
#include "ProgramInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace {

// Gives the class and the object name, such as QLabel "title", so that a failure message points to
// one control.
QString nameOf(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Where a control's text is cut, or empty.
QString cut(const QWidget* w) {
    // Picks the measure by the kind of control and compares the space needed with the space there
    // is. A control of another kind returns empty, which walk takes as no fault, so its text goes
    // unchecked.
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* style = w->style();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty()) return {};
        // A wrapped label can always break its lines to suit its width, so here the height
        // decides.
        if (l->wordWrap())
            return l->heightForWidth(l->width()) <= l->height() ? QString() : QStringLiteral("too tall");
        // contentsRect leaves out the frame and the margins, so the text is held against the room
        // it can really be drawn in.
        const int need = fm.horizontalAdvance(l->text()), have = l->contentsRect().width();
        return need <= have ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(have);
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        if (b->text().isEmpty()) return {};
        const bool check = qobject_cast<const QCheckBox*>(w);
        // The text shares the width with the indicator and the gap beside it, and the style knows
        // both sizes. They differ between check boxes and radio buttons, hence the choice by
        // check.
        const int need = style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth) +
                         style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing) +
                         fm.horizontalAdvance(b->text());
        return need <= b->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(b->width());
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty()) return {};
        // An ampersand marks the shortcut letter and is not drawn, so it is removed before
        // measuring: "&Close" needs the width of "Close", plus 4 px.
        const int need = fm.horizontalAdvance(QString(b->text()).remove(u'&')) + 4;
        return need <= b->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(b->width());
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        const int need = fm.horizontalAdvance(g->title()) + 8;
        return need <= g->width() ? QString() : QStringLiteral("%1 > %2 px").arg(need).arg(g->width());
    }
    return {};
}

// The place a label's text takes, in the form's coordinates.
QRect textRect(const QLabel* l, const QWidget* form) {
    // Works with the text's own size, not the label's, since labels may overlap where they are
    // empty. In a label 100 px wide, a right-aligned text of 40 px takes only the last 40 px.
    const QSize size(l->fontMetrics().horizontalAdvance(l->text()), l->fontMetrics().height());
    const QRect r = QStyle::alignedRect(Qt::LeftToRight, l->alignment(), size, l->contentsRect());
    // Labels can sit in different parents, and their rectangles can be compared only in the
    // coordinates of the common form.
    return QRect(l->mapTo(form, r.topLeft()), r.size());
}

// Gathers the faults of the whole form before it fails, so one run names every control that needs
// a change. The form has to be shown first, as its sizes are not final before that.
void walk(QWidget* form) {
    QStringList faults;
    QList<const QLabel*> labels;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        const QString why = cut(w);
        if (!why.isEmpty()) faults << nameOf(w) + QStringLiteral(": ") + why;
        const auto* l = qobject_cast<const QLabel*>(w);
        // Wrapped labels are left out because textRect measures a text as a single line. Hidden
        // ones cannot collide with anything on screen, though cut has already measured them above.
        if (l && !l->text().isEmpty() && !l->wordWrap() && l->isVisibleTo(form)) labels << l;
    }
    // Starting j after i compares each pair once and never a label with itself: three labels give
    // three pairs.
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            if (textRect(labels[i], form).intersects(textRect(labels[j], form)))
                faults << nameOf(labels[i]) + QStringLiteral(" runs into ") + nameOf(labels[j]);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// A context with one selected auction item, for the forms that show an item. Declare it before the
// form, so that the form is destroyed first and its context outlives it.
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
        // Kept in step by hand with the one item just appended, before the grid is loaded from
        // both.
        t.ctx.items.ItemCount = 1;
        Load_ItemGrid(t.ctx);
        t.ctx.items.SelRow = 1;
    }
    // The body runs before the member t is destroyed, so the log is closed while its context still
    // exists.
    ~Item() { OpLog::Close(t.ctx); }
    TestContext t;
};

} // namespace

// Each test opens one form, waits until it is on screen and passes it to walk. A new form needs a
// slot of the same shape.
class TestTextFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindow();
    void bidDialog();
    void alarmDialog();
    void aboutBox();
    void commentEditor();
};

void TestTextFit::mainWindow() {
    TestContext t;
    TrayIcon tray;
    MainWindow w(t.ctx, tray);
    // The layout is applied before the window is shown, so walk measures the compact sizes.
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
    // A maximum of 0 means there is nothing to scroll to sideways, so the columns fit in the width
    // the vertical bar leaves.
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
    // The banner is found by its empty text, as it paints its title itself. If several labels are
    // empty, the last one found is taken.
    for (const QLabel* l : s.findChildren<QLabel*>())
        if (l->text().isEmpty()) banner = l;
    QVERIFY(banner);
    // The title gets what two squares and 16 px leave of the width. A banner of 400 by 60 px gives
    // side = 48 and room = 400 - 96 - 16 = 288. The same room goes to titleFont and to the
    // comparison.
    const int side = banner->height() - 12;
    const int room = banner->width() - 2 * side - 16;
    QVERIFY(QFontMetrics(SplashWindow::titleFont(room, banner->height())).horizontalAdvance(kProgramTitle) <= room);
}

void TestTextFit::commentEditor() {
    Item i;
    CommentEditor c(i.t.ctx);
    // Takes the place of show() in the other tests; the wait that follows succeeds only if this
    // call has brought the window up.
    c.openForItem();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    walk(&c);
}

// Written out instead of a QTEST macro because the environment has to be set before the
// QApplication exists, and because a second process has to be run and counted.
int main(int argc, char** argv) {
    const bool again = qEnvironmentVariableIsSet("TQ_TEXTFIT_AGAIN");
    if (!again) qputenv("QT_FONT_DPI", "96");
    int failed = 0;
    {
        QApplication app(argc, argv);
        TestTextFit test;
        failed = QTest::qExec(&test, argc, argv);
        // Only the first process starts another. Without the marker in the environment each run
        // would start the next one without end.
        if (!again) {
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TQ_TEXTFIT_AGAIN"), QStringLiteral("1"));
            // The copied environment already holds the 96 set above, so it has to be overwritten
            // here.
            env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"));
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            // Passes on the arguments without the program name, so a choice of single tests
            // applies to both runs.
            run.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
            // Waits up to five minutes. A second run that hangs, crashes or does not start counts
            // as one failure; otherwise its exit code is added, so 2 failures at 96 dpi and 1 at
            // 144 dpi return 3.
            if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit)
                failed += 1;
            else
                failed += run.exitCode();
        }
    }
    return failed;
}

#include "tst_textfit.moc"
