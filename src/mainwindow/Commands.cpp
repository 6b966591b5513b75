#include "mainwindow/Commands.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "bidding/ClockSync.h"
#include "bidding/Scheduler.h"
#include "items/AddItem.h"
#include "items/Comments.h"
#include "items/GridClicks.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "items/ItemRefresh.h"
#include "mainwindow/BrowserViews.h"
#include "platform/Autostart.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "platform/WholeFile.h"
#include "site/PageChannel.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void writeOption(Context& ctx, const char* key, const QString& value) {
    WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Options::Section), QLatin1String(key),
                 value);
}

void errorBox(Context& ctx, const QString& text) {
    Dialogs::Message m;
    m.text = text;
    m.buttons = Dialogs::Buttons::Ok;
    m.systemModal = true;
    ctx.dialogs().message(m);
}

void say(Context& ctx, const QString& text) {
    ctx.MsgLab().setText(text);
}

void setupBid(Context& ctx) {
    if (SelectedItemIndex(ctx) == 0) return say(ctx, QStringLiteral("No Item Selected! Can't Setup Bid..."));
    if (ctx.settings.CurrentUser.isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("No User! Can't Setup Bid..."));
        return;
    }
    ctx.mainWindow().showBidForm();
}

void deleteItems(Context& ctx) {
    if (PageChannel::refuseWhileBidPending(ctx)) return;
    Delete_Item(ctx);
}

} // namespace

void Toolbar1_ButtonClick(Context& ctx, const QString& key) {
    ItemsState& it = ctx.items;
    if (key == QLatin1String("UpdateAll") || key == QLatin1String("UpdateItem")) {
        if (PageChannel::stoppableRun(ctx)) {
            // A stop button: the running run ends itself and reports.
            PageChannel::cancel(ctx);
            it.CancelUpdate = true;
            if (it.GroupAddBusy) it.GroupAddCancel = true;
            return;
        }
        if (key == QLatin1String("UpdateAll")) {
            if (it.ItemCount <= 0) return say(ctx, QStringLiteral("No Items to Update...."));
            // Not refused while DLBusy alone is set: the scheduler waits.
            it.ManualUpdate = true;
            ctx.bidding.UpdateDue = true;
            Scheduler::ShowBidWait(ctx);
            return;
        }
        if (PageChannel::refuseAsBusy(ctx, PageChannel::leased(ctx))) return;
        if (SelectedItemIndex(ctx) == 0)
            return say(ctx, QStringLiteral("No Item Selected! Can't Update Item...."));
        Update_Selected_Item(ctx);
        return;
    }

    if (key == QLatin1String("Add")) {
        // The number in the box now is the one added, whenever the add runs: a download does not
        // refuse it, it waits behind it with the adds asked for before it.
        const QString number = ctx.main.ItemNumBox.text().trimmed();
        if (number.isEmpty()) return say(ctx, QStringLiteral("Enter an Item Number to Add...."));
        if (!IsItemNumber(number)) return say(ctx, NotAnItemNumberText(number));
        Scheduler::RequestAdd(ctx, number);
        Scheduler::ShowBidWait(ctx);
        return;
    }
    if (PageChannel::refuseWhileBusy(ctx)) return;
    if (key == QLatin1String("BidSetup")) {
        setupBid(ctx);
    } else if (key == QLatin1String("ViewItem")) {
        const QString number = ctx.main.ItemNumBox.text().trimmed();
        if (number.isEmpty()) return say(ctx, QStringLiteral("Enter an Item Number to View...."));
        if (!IsItemNumber(number)) return say(ctx, NotAnItemNumberText(number));
        BrowserViews::OpenItemPage(ctx);
    } else if (key == QLatin1String("Home")) {
        Open_Home_Page(ctx);
    } else if (key == QLatin1String("Search")) {
        Open_Search_Page(ctx);
    } else if (key == QLatin1String("DeleteItem")) {
        deleteItems(ctx);
    } else if (key == QLatin1String("SetClock")) {
        SetSysClock(ctx);
    } else if (key == QLatin1String("Setup")) {
        if (ctx.main.SetupVisible) return say(ctx, QStringLiteral("Setup is Already Open...."));
        ctx.mainWindow().showSetup();
    }
}

void MnuSubPopupSetupBid_Click(Context& ctx) {
    setupBid(ctx);
}

void MnuSubPopupComment_Click(Context& ctx) {
    // The open editor keeps its own item.
    if (Comment::EditorOpen(ctx)) return say(ctx, QStringLiteral("The Comment Editor is Already Open...."));
    Add_Comment(ctx);
}

void MnuSubPopupDelete_Click(Context& ctx) {
    // The busy flags are tested again: an update may have started while the popup was open.
    if (PageChannel::refuseWhileBusy(ctx)) return;
    deleteItems(ctx);
}

void MnuSubPopupCats_Click(Context& ctx, int Index) {
    // An armed item moved out of its group while its bid is on the way would lose its group.
    if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) return;
    const MenuArray& menu = ctx.main.MnuSubPopupCats;
    // An entry that is not there would give the items an empty category.
    if (!menu.exists(Index) || menu.caption(Index).isEmpty()) return;
    const QString category = menu.caption(Index);
    const GridModel& grid = ctx.main.ItemGrid;
    ItemsState& it = ctx.items;
    const int row = grid.row();
    if (row > it.GridCount || row < 1)
        return say(ctx, QStringLiteral("No Item Selected! Can't Move Item...."));
    const int first = std::max(1, std::min(row, grid.rowSel()));
    const int last = std::min<int>(std::max(row, grid.rowSel()), it.GridCount);
    for (int r = first; r <= last; ++r) {
        if (r >= it.GridIndex.size()) break;
        const int index = it.GridIndex[r];
        if (index >= 1 && index < it.AucItems.size()) it.AucItems[index].Category = category;
    }
    Save_Auction_Items(ctx, true);
    Load_ItemGrid(ctx);
}

void MnuTitleRestoreBakup_Click(Context& ctx) {
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx) || PageChannel::refuseWhileBidPending(ctx)) return;
    Dialogs::Message ask;
    ask.text = QStringLiteral("WARNING! ALL EXISTING AUCTION FILES WILL BE REPLACED!") + kCrLf +
               QStringLiteral("PROCEED?");
    ask.title = QStringLiteral("RESTORE BACKUP");
    ask.buttons = Dialogs::Buttons::YesNo;
    ask.icon = Dialogs::Icon::Warning;
    ask.defaultButton = Dialogs::Answer::No;
    ask.systemModal = true;
    if (ctx.dialogs().message(ask) != Dialogs::Answer::Yes) return;

    const QString backup = ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak");
    auto fail = [&](const QString& description) { errorBox(ctx, backup + kCrLf + kCrLf + description); };

    // The backup is read whole into a scratch list first: the list file is replaced only by a
    // backup that reads.
    QFile file(backup);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    // Written over the list, a 0-byte backup would be a damaged list at the next start.
    if (bytes.isEmpty()) return fail(QStringLiteral("The backup file is empty: it holds no item list."));
    AuctionItemList scratch;
    if (!ItemListFormat::decode(bytes, scratch))
        return fail(QStringLiteral("The backup file is not a readable item list."));
    QString error;
    // A save still on its way would replace the restored file.
    FinishListSaves(ctx);
    if (!WholeFile::write(ctx.paths.file(QStringLiteral("Auction Items.dat")), bytes, &error,
                          WholeFile::Private))
        return fail(error);

    Load_Auction_Items(ctx);
    Load_ItemGrid(ctx);
    Dialogs::Message done;
    done.text = QStringLiteral("Backup File Restored..........");
    done.buttons = Dialogs::Buttons::OkCancel;
    done.systemModal = true;
    ctx.dialogs().message(done);
}

void MnuAutoRun_Click(Context& ctx) {
    MainState& m = ctx.main;
    QString error;
    if (m.MnuAutoRunChecked) {
        if (!Autostart::remove(&error)) {
            errorBox(ctx, QStringLiteral("Auto Run could not be switched off:") + kCrLf + kCrLf + error);
            return;
        }
        m.MnuAutoRunChecked = false;
        writeOption(ctx, Catalogue::Options::AutoRun, SettingValue::flagWord(false));
        return;
    }
    // The program that runs now, on the program folder it runs on.
    if (!Autostart::install(QCoreApplication::applicationFilePath(), ctx.paths.programDir(), &error)) {
        errorBox(ctx, QStringLiteral("Auto Run could not be switched on:") + kCrLf + kCrLf + error);
        return;
    }
    m.MnuAutoRunChecked = true;
    writeOption(ctx, Catalogue::Options::AutoRun, SettingValue::flagWord(true));
}

void MnuTitleAutoAdd_Click(Context& ctx) {
    MainState& m = ctx.main;
    if (m.MnuTitleAutoAddChecked) {
        m.MnuTitleAutoAddChecked = false;
        writeOption(ctx, Catalogue::Options::AutoAdd, SettingValue::checkText(false));
        m.AutoAddOn = false;
        return;
    }
    // A number already on the clipboard is not added.
    if (ctx.ports.clipboard) ctx.clipboard().clear();
    m.MnuTitleAutoAddChecked = true;
    writeOption(ctx, Catalogue::Options::AutoAdd, SettingValue::checkText(true));
    m.AutoAddOn = true;
}
