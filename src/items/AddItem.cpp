#include "items/AddItem.h"

#include "Context.h"
#include "ErrorNote.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "TrayMessages.h"
#include "items/Categories.h"
#include "items/Comments.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemPage.h"
#include "items/PageParser.h"
#include "items/RemainingTime.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"
#include "platform/WholeFile.h"
#include "site/AdultLogin.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <limits>
#include <optional>

#include <sys/stat.h>

namespace {

const QString kClosedItems = QStringLiteral("Closed Items");

} // namespace

bool IsItemNumber(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString NotAnItemNumberText(const QString& text) {
    return QLatin1Char('"') + text + QStringLiteral("\" is Not a Valid Item Number!");
}

QString ItemPageUrl(const Context& ctx, const QString& itemNum) {
    return SiteHosts::url(ctx, SiteHost::ItemPage,
                          QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") +
                              General::URLEncode(itemNum));
}

namespace Items {

ItemPageReply fetchItemPage(Context& ctx, const QString& itemNum) {
    ItemPageReply reply;
    const PageChannel::Fetched fetched = PageChannel::fetchPage(ctx, PageRequest(ItemPageUrl(ctx, itemNum)));
    reply.yielded = fetched.yielded;
    const QString& page = fetched.page;
    const int status = fetched.status;
    const bool errorStatus = status != 0 && (status < 200 || status > 299);
    if (page.isEmpty() && !errorStatus) {
        reply.failure = fetched.failure;
        return reply;
    }
    auto refuse = [&ctx, &itemNum, &reply](const QString& reason) {
        reply.refusal = reason;
        reply.failure = reason;
        reply.refused = true;
        // Nothing after this reads the refused page as the item's.
        PageChannel::discardReply(ctx);
        OpLog::Write(ctx, QStringLiteral(" - Item Page Refused for Item ") + itemNum + QStringLiteral(" - ") +
                              reason);
        return reply;
    };
    // An error page can look like the item's page, with figures long out of date.
    if (errorStatus) return refuse(fetched.failure);
    const QString shown = PageItemNumber(page);
    if (!shown.isEmpty() && !SameItemNumber(shown, itemNum)) {
        return refuse(QStringLiteral("Page Shows Item ") + shown);
    }
    reply.page = page;
    return reply;
}

} // namespace Items

namespace {

using SavedPageMark = ItemsState::SavedPageMark;

QByteArray pageHash(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
}

// The file's size, modification time and inode; nothing when it is not a private regular file.
std::optional<SavedPageMark> statMark(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if ((st.st_mode & 0077) != 0) return std::nullopt;
    return SavedPageMark{qint64(st.st_size),
                         qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                         quint64(st.st_ino),
                         {}};
}

// Whether the copy on disk holds exactly bytes: the size first, then the hash of the copy as it
// was last written or read (read again when the file changed since).
bool copyHolds(ItemsState& s, const QString& path, const QByteArray& bytes, QByteArray& hash) {
    const std::optional<SavedPageMark> now = statMark(path);
    if (!now || now->size != bytes.size()) return false;
    hash = pageHash(bytes);
    SavedPageMark& mark = s.SavedPageMarks[path];
    if (mark.hash.isEmpty() || mark.size != now->size || mark.mtimeNs != now->mtimeNs ||
        mark.inode != now->inode) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            s.SavedPageMarks.remove(path);
            return false;
        }
        mark = *now;
        mark.hash = pageHash(file.readAll());
    }
    return mark.hash == hash;
}

} // namespace

bool WriteSavedPage(Context& ctx, const QString& itemNum, const QString& page) {
    if (!IsItemNumber(itemNum)) return false;
    // A copy the program can lose without harm: written whole, but not synced page by page; and
    // not at all when it did not change, since each replacement costs the disk a round trip.
    QByteArray bytes = Cp1252::encode(page);
    bytes += "\r\n";
    const QString path = ctx.paths.savedItemsDir() + '/' + itemNum + QStringLiteral(".html");
    QByteArray hash;
    if (copyHolds(ctx.items, path, bytes, hash)) return true;
    if (!WholeFile::write(path, bytes, nullptr, WholeFile::Sync::Cache, WholeFile::Private)) {
        ctx.items.SavedPageMarks.remove(path);
        return false;
    }
    if (std::optional<SavedPageMark> mark = statMark(path)) {
        mark->hash = hash.isEmpty() ? pageHash(bytes) : hash;
        ctx.items.SavedPageMarks.insert(path, *mark);
    } else {
        ctx.items.SavedPageMarks.remove(path);
    }
    return true;
}

AddOutcome Add_Auction_Item(Context& ctx, const QString& itemNum) {
    ItemsState& s = ctx.items;
    const QString N = itemNum.trimmed();
    const bool sound = SoundOn(ctx);
    // The alert ending; the busy flag goes back to what this add found.
    auto alertEnding = [&ctx, sound](PageChannel::Lease* busy) {
        if (sound) SoundEffects(ctx, QStringLiteral("Alert"), 1);
        if (busy) busy->release();
    };
    auto balloon = [&ctx](const QString& text, const QString& title) {
        General::ModifyTrayIcon(ctx, text, title, 3, 16);
    };
    auto duplicate = [&] {
        ctx.MsgLab().setText(QStringLiteral("This item has already been added!"));
        balloon(QStringLiteral("This item has already been added!"), QStringLiteral("Duplicate Item - ") + N);
    };

    if (ctx.settings.CurrentUser.isEmpty()) {
        ctx.MsgLab().setText(QStringLiteral("No User is Selected! Can not Add Item!"));
        return AddOutcome::Ended;
    }
    const QString category = CurrentCategoryName(ctx);
    if (category == kClosedItems) {
        ctx.MsgLab().setText(QStringLiteral("Error! Attempting to Add Item to the 'Closed Items' Category!"));
        alertEnding(nullptr);
        return AddOutcome::Ended;
    }
    // Only digits reach the address and the file name; anything else is not a number. An empty
    // number does nothing; a text is answered, or an older message would seem to be its outcome.
    if (!IsItemNumber(N)) {
        if (!N.isEmpty()) ctx.MsgLab().setText(NotAnItemNumberText(N));
        return AddOutcome::Ended;
    }
    if (FindItemIndex(ctx, N) > 0) {
        duplicate();
        alertEnding(nullptr);
        return AddOutcome::Ended;
    }

    if (s.GroupAddBusy && s.ImportIndex > 0)
        ctx.MsgLab().setText(QStringLiteral("Downloading New Listing Item  ") +
                             QString::number(s.ImportIndex));
    else
        ctx.MsgLab().setText(QStringLiteral("Downloading Item Information!"));

    PageChannel::Lease busy(ctx, PageChannel::Yield::ToBids);
    // One sign-in per add: a site that asks again after it has passed is not asked forever.
    bool signedIn = false;
    QString page;
    for (;;) {
        Items::ItemPageReply reply = Items::fetchItemPage(ctx, N);
        page = std::move(reply.page);
        // A bid's sign-in took the channel: the add is asked for again after it.
        if (reply.yielded) return AddOutcome::ChannelBusy;
        if (page.isEmpty()) {
            ctx.MsgLab().setText(QStringLiteral("Error! Item Download Failed!"));
            // A stop asked for is no failure; anything else, the user is told why.
            if (!s.CancelUpdate && !s.GroupAddCancel)
                General::LogFailure(ctx, QStringLiteral(" - Add Item Failed for Item ") + N +
                                             QStringLiteral(" - ") + reply.failure);
            alertEnding(&busy);
            return AddOutcome::Ended;
        }
        if (!ChkAdultLoginTitle(ctx, page)) break;
        if (!OptionOn(ctx, Catalogue::Options::AdultLogin, Catalogue::Options::AdultLoginDefault)) {
            ctx.MsgLab().setText(QStringLiteral("Adult Signin  Required for this Item...."));
            General::Pause(ctx, 2);
            alertEnding(&busy);
            return AddOutcome::Ended;
        }
        if (signedIn) {
            ctx.MsgLab().setText(QStringLiteral("Adult Signin  Required for this Item...."));
            alertEnding(&busy);
            return AddOutcome::Ended;
        }
        signedIn = true;
        ctx.MsgLab().setText(QStringLiteral("Adult SignIn...."));
        const AdultOutcome signIn = AdultSignIn(ctx);
        // The program's own channel is no reason to fail: the add is asked for again.
        if (signIn == AdultOutcome::Busy) return AddOutcome::ChannelBusy;
        if (signIn != AdultOutcome::Passed) {
            alertEnding(&busy);
            return AddOutcome::Ended;
        }
    }
    const ItemPage itemPage = ReadItemPage(page, PageLocaleOf(ctx));
    if (!itemPage.IsItemPage) {
        ctx.MsgLab().setText(QStringLiteral("Download Failed"));
        balloon(QStringLiteral("Please check for valid item number!"), QStringLiteral("Item Page Error"));
        alertEnding(&busy);
        return AddOutcome::Ended;
    }
    const QString result = itemPage.DateTitle;
    if (result != QLatin1String("OK")) {
        ctx.MsgLab().setText(result);
        alertEnding(&busy);
        return AddOutcome::Ended;
    }

    // The waits let other work add items meanwhile.
    if (FindItemIndex(ctx, N) > 0) {
        duplicate();
        alertEnding(&busy);
        return AddOutcome::Ended;
    }
    if (s.ItemCount >= std::numeric_limits<qint16>::max()) {
        ctx.MsgLab().setText(QStringLiteral("Add Item Error # 6 - Parsing Error On Item ") + N);
        OpLog::Write(ctx, QStringLiteral(" - Parsing Error On Item ") + N);
        busy.release();
        return AddOutcome::Ended;
    }

    AuctionItem item;
    item.ItemNum = N;
    item.Title = itemPage.ParsedTitle;
    General::SetItemEnd(ctx, item, itemPage.ParsedEndTime, itemPage.ParsedEndUtcMs);
    item.HighBid = itemPage.ParsedHighBid;
    item.NumBids = itemPage.ParsedBids;
    item.MinBid = itemPage.ParsedMinBid;
    item.HighBidder = itemPage.ParsedHighBidder;
    item.Seller = itemPage.ParsedSeller;
    item.Category = category;
    item.BidUser = ctx.settings.CurrentUser;
    item.Qty = QStringLiteral("1");
    item.ChangeFlags = QStringLiteral("0");
    s.ItemCount += 1;
    s.AucItems.resize(s.ItemCount + 1);
    s.AucItems[s.ItemCount] = item;

    // The copy is a convenience: an add never fails for it.
    WriteSavedPage(ctx, N, page);

    const QString added = QStringLiteral("Auction Item \"") + N + QStringLiteral("\" Added");
    ctx.MsgLab().setText(added);
    if (sound) SoundEffects(ctx, QStringLiteral("DLComplete"), 1);
    Sort_Auction_Items(ctx);
    const bool saved = SaveItemListNow(ctx, true);
    // A list that could not take the item says so, rather than "Added".
    const QString outcome = saved ? added : ctx.MsgLab().text();
    if (!s.GroupAddBusy &&
        OptionOn(ctx, Catalogue::Options::AutoComment, Catalogue::Options::AutoCommentDefault))
        Add_Comment(ctx, N);
    busy.release();
    Load_ItemGrid(ctx);
    // The rebuild selects row 1 and shows its comment; the add's outcome is what the user waits for.
    ctx.MsgLab().setText(outcome);
    return AddOutcome::Ended;
}
