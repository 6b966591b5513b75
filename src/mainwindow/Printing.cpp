/*
 * Prints all items, one category or the selected item as one job, on a printer or into a PDF file.
 * The three menu handlers differ only in scope and title; the shared routine asks, chooses the
 * items, opens the job and passes one cursor from item to item. Positions are in twips, and a page
 * break is decided just before each line or rule is drawn.
 */
#include "mainwindow/Printing.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "Waits.h"
#include "items/ListText.h"
#include "platform/Dialogs.h"
#include "platform/PrintPort.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"

#include <QList>
#include <initializer_list>

namespace {

constexpr int kRuleMargin = 720;
constexpr int kRuleGap = 100;
constexpr int kFontPoints = 12;
constexpr int kLineWidth = 4;

struct Segment {
    int x;
    QString text;
};

// Where the rule under an item ends: 720 twips short of the paper's width, within the printable
// area.
int ruleEnd(const PrintPort& printer) {
    // With paper 12240 wide and 11900 printable, the rule ends at 11520, and a last column
    // starting at 8300 gets 3220.
    return qMin(printer.paperWidth() - kRuleMargin, printer.printableWidth());
}

// One text line at the cursor; the cursor goes to the start of the next line. The last column
// keeps within the rule: a longer text there is narrowed to end where the rule ends.
void printLine(PrintPort& printer, PrintCursor& at, std::initializer_list<Segment> segments) {
    const int height = printer.lineHeight();
    // At the top of a page the line is drawn even if it is too high, so no blank page is put out
    // for it.
    if (at.y > 0 && at.y + height > printer.printableHeight()) {
        printer.newPage();
        at.y = 0;
    }
    // The last segment is known by its address. Its width is kept at 1 or more, because 0 is what
    // the other segments pass for no limit.
    const Segment* last = segments.size() > 0 ? segments.end() - 1 : nullptr;
    for (const Segment& s : segments)
        printer.drawText(s.x, at.y, s.text, &s == last ? qMax(1, ruleEnd(printer) - s.x) : 0);
    at.x = 0;
    at.y += height;
}

enum class Scope { All, Category, Selected };

// The items to print, in list order; empty when there is nothing.
QList<qint16> chosenItems(const Context& ctx, Scope scope) {
    const ItemsState& items = ctx.items;
    QList<qint16> out;
    switch (scope) {
    case Scope::All:
        for (qint16 i = 1; i <= items.ItemCount; ++i)
            out << i;
        break;
    case Scope::Category: {
        if (items.GridCount == 0) break;
        // The category is matched by its menu caption and by the form that caption takes in the
        // list.
        const QString name = ctx.main.MnuSubSelectAucCat.caption(items.CurCategory);
        const QString listName = ListText::CategoryInList(name);
        for (qint16 i = 1; i <= items.ItemCount; ++i)
            if (ListText::SameCategory(items.AucItems[i].Category, name, listName)) out << i;
        break;
    }
    case Scope::Selected:
        // The selection can point past the rows after a rebuild: then nothing is selected.
        if (items.SelRow >= 1 && items.SelRow <= items.GridCount && items.SelRow < items.GridIndex.size()) {
            // GridIndex turns a grid row into an item index, which is checked against the list
            // before use.
            const int index = items.GridIndex[items.SelRow];
            if (index >= 1 && index <= items.ItemCount) out << qint16(index);
        }
        break;
    }
    return out;
}

bool nothingToPrint(const Context& ctx, Scope scope) {
    // Category and selection both depend on the rows shown, so an empty grid ends them before the
    // question is asked.
    return scope == Scope::All ? ctx.items.ItemCount == 0 : ctx.items.GridCount == 0;
}

void printItems(Context& ctx, Scope scope, const QString& title) {
    if (RefuseWhileWaiting(ctx)) return;
    if (nothingToPrint(ctx, scope)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
    Dialogs::Message ask;
    ask.text = QStringLiteral("Ready Printer, Press OK when ready");
    ask.title = title;
    ask.buttons = Dialogs::Buttons::OkCancel;
    ask.systemModal = true;
    if (ctx.dialogs().message(ask) != Dialogs::Answer::Ok) return;
    // Timers ran while the box was open: look again before a job is started.
    if (PageChannel::refuseWhileBusy(ctx)) return;
    // Chosen after the box closes, so the job follows the list and selection as they are now,
    // which may be empty by then.
    const QList<qint16> chosen = chosenItems(ctx, scope);
    if (chosen.isEmpty() || !ctx.ports.printer) return;

    PrintPort& printer = ctx.printer();
    QString pdfPath;
    // Without a printer the job goes into a PDF file, and cancelling the file dialog ends it
    // before anything is begun. With one, the path stays empty.
    if (!printer.hasPrinter()) {
        const std::optional<QString> path = ctx.dialogs().saveFile(
            title, QStringLiteral("PDF File (*.pdf)|*.pdf"), kProgramTitle + QStringLiteral(" Items.pdf"));
        if (!path || path->isEmpty()) return;
        pdfPath = *path;
    }
    QString error;
    if (!printer.begin(pdfPath, &error)) {
        ctx.MsgLab().setText(QStringLiteral("Print Failed....") + error);
        return;
    }
    printer.setFont(false, kFontPoints);
    printer.setLineWidth(kLineWidth);
    PrintCursor at;
    // A line without segments draws nothing and moves the cursor down, leaving a blank line at the
    // top of the first page.
    printLine(printer, at, {});
    for (qint16 index : chosen)
        PrintItem(ctx, printer, at, index);
    if (!printer.end(&error)) ctx.MsgLab().setText(QStringLiteral("Print Failed....") + error);
}

} // namespace

void PrintItem(Context& ctx, PrintPort& printer, PrintCursor& at, qint16 index) {
    if (PageChannel::refuseWhileBusy(ctx)) return;
    if (index < 1 || index > ctx.items.ItemCount) return;
    const AuctionItem& it = ctx.items.AucItems[index];
    const int ruleLength = ruleEnd(printer);

    printLine(printer, at, {{0, it.ItemNum}, {2000, it.Title}, {8300, it.EndTime}});
    printLine(printer, at,
              {{0, QStringLiteral("Bids = ") + it.NumBids},
               {2000, QStringLiteral("High Bidder = ") + it.HighBidder},
               {8300, QStringLiteral("Current Bid = ") + it.HighBid}});
    printLine(printer, at,
              {{0, QStringLiteral("User = ") + it.BidUser},
               {3500, QStringLiteral("Category = ") + it.Category},
               {8300, QStringLiteral("Seller = ") + it.Seller}});

    // Only the rule itself must fit; the gap below it may run past the page, and the next line
    // then starts a new one.
    if (at.y + kRuleGap > printer.printableHeight()) {
        printer.newPage();
        at.y = 0;
    }
    printer.drawLine(at.x, at.y + kRuleGap, at.x + ruleLength, at.y + kRuleGap);
    at.x = 0;
    at.y += 2 * kRuleGap;
}

void MnuSubPrintAll_Click(Context& ctx) {
    printItems(ctx, Scope::All, QStringLiteral("Print All Items"));
}

void MnuSubPrintCat_Click(Context& ctx) {
    printItems(ctx, Scope::Category, QStringLiteral("Print Category Items"));
}

void MnuSubPrintSel_Click(Context& ctx) {
    printItems(ctx, Scope::Selected, QStringLiteral("Print Selected Item"));
}
