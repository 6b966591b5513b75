#include "items/AddMyListings.h"

#include "Context.h"
#include "ErrorNote.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "items/AddItem.h"
#include "items/Categories.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"
#include "site/AdultLogin.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

const QString kCancelled = QStringLiteral("Add Current listings Cancelled....");

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The closing steps, on every end once the import has begun: only while the run holds the
// channel (its RunLease), since the flags are another run's once it let go (an Update All
// dispatched while the question was open).
struct ImportRun {
    explicit ImportRun(Context& ctx) : ctx_(ctx) { take(); }
    ~ImportRun() {
        if (lease_) clear();
    }
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Taken only on an idle channel: nobody else's run is cleared.
    void take() {
        clear();
        lease_.emplace(ctx_, PageChannel::Yield::ToBids);
    }
    void release() { lease_.reset(); }

private:
    void clear() {
        ItemsState& s = ctx_.items;
        s.GroupAddBusy = false;
        lease_.reset();
        s.CancelUpdate = false;
        // The update buttons set it too during a group add; left set, it would stop the next one.
        s.GroupAddCancel = false;
        s.ImportIndex = 0;
    }

    Context& ctx_;
    std::optional<PageChannel::RunLease> lease_;
};

// Once the run let go of Updating: each add's rebuild made row 1 current, but its selecting click
// was refused while the run held Updating; the click now selects it, as after a single add.
struct SelectAfterAdds {
    explicit SelectAfterAdds(Context& ctx) : ctx_(ctx), count_(ctx.items.ItemCount) {}
    ~SelectAfterAdds() {
        if (ctx_.items.ItemCount == count_ || ctx_.main.ProgramEnded) return;
        const QString outcome = ctx_.MsgLab().text();
        ctx_.items.GridButton = 1;
        ItemGrid_Click(ctx_);
        ctx_.MsgLab().setText(outcome);
    }
    SelectAfterAdds(const SelectAfterAdds&) = delete;
    SelectAfterAdds& operator=(const SelectAfterAdds&) = delete;

private:
    Context& ctx_;
    const qint16 count_;
};

// Whether the adding must stop before the next add; the status line then says why. The import
// holds Updating itself, so only the page channel's lease and a coming bid count. An add would
// wait for the page channel, and a bid's sign-in needs it within its window.
bool busyBeforeAdd(Context& ctx) {
    return PageChannel::refuseAsBusy(ctx, PageChannel::leased(ctx)) ||
           PageChannel::refuseWhileBidPending(ctx);
}

} // namespace

ListingNumbers ScanListingNumbers(const QString& page, const std::function<bool(const QString&)>& tracked) {
    static const QString marker = QStringLiteral("Item=");
    ListingNumbers found;
    QString last;
    const qsizetype size = page.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = page.indexOf(marker, pos, Qt::CaseInsensitive);
        if (at < 0) break;
        pos = at + marker.size();
        if (pos < size && !isDigit(page[pos])) {
            if (page[pos] != QLatin1Char('\r')) continue;
            pos = std::min(pos + 2, size); // over CR LF
        }
        qsizetype end = pos;
        while (end < size && isDigit(page[end]))
            ++end;
        if (end == pos) continue; // "Item=" naming no number
        const QString number = page.mid(pos, end - pos);
        pos = end;
        if (number == last) continue;
        if (tracked(number)) {
            ++found.duplicates;
        } else {
            found.newNumbers << number;
            ++found.newCount;
        }
        last = number;
    }
    return found;
}

QString MyListingsUrl(const Context& ctx) {
    return SiteHosts::url(ctx, SiteHost::Listings,
                          QStringLiteral("/ws/eBayISAPI.dll?ViewSellersOtherItems&include=0&userid=") +
                              General::URLEncode(ctx.settings.CurrentUser) +
                              QStringLiteral("&sort=3&rows=200&since=-1&rd=1"));
}

void MnuTitleAddMyListings_Click(Context& ctx) {
    if (RefuseWhileWaiting(ctx)) return;
    ItemsState& s = ctx.items;
    // A sign-in that holds the channel refuses the command too: the import would fail on it.
    if (PageChannel::refuseAsBusy(ctx, !PageChannel::idle(ctx))) return;

    // Declared first, so it acts after the run's closing steps.
    SelectAfterAdds select(ctx);
    ImportRun run(ctx);
    ctx.MsgLab().setText(QStringLiteral("Downloading Current Listings...."));

    // One mature-items sign-in per import: a site that asks again after it is refused.
    bool signedIn = false;
    QString page;
    for (;;) {
        const PageChannel::Fetched fetched = PageChannel::fetchPage(ctx, PageRequest(MyListingsUrl(ctx)));
        // A bid's sign-in took the channel: stopped as a busy channel stops it.
        if (fetched.yielded) {
            PageChannel::refuseAsBusy(ctx, true);
            return;
        }
        // An error page lists no listings of the user's: it is no page of theirs.
        page = fetched.failure.isEmpty() ? fetched.page : QString();
        if (page.isEmpty()) {
            // Stopped by an update button: the download's text must not stay behind.
            if (s.CancelUpdate || s.GroupAddCancel)
                ctx.MsgLab().setText(kCancelled);
            else
                General::LogFailure(ctx,
                                    QStringLiteral(" - Add My Current Listings Failed - ") + fetched.failure);
            return;
        }
        if (!ChkAdultLoginTitle(ctx, page)) break;
        if (signedIn || !ReadOptionFlag(ctx, QString::fromLatin1(Catalogue::Options::AdultLogin),
                                        Catalogue::Options::AdultLoginDefault)) {
            ctx.MsgLab().setText(QStringLiteral("Adult Signin  Required for this Item...."));
            return;
        }
        signedIn = true;
        ctx.MsgLab().setText(QStringLiteral("Adult SignIn...."));
        const AdultOutcome signIn = AdultSignIn(ctx);
        if (signIn == AdultOutcome::Busy) PageChannel::refuseAsBusy(ctx, true);
        if (signIn != AdultOutcome::Passed) return;
    }

    const ListingNumbers found =
        ScanListingNumbers(page, [&ctx](const QString& number) { return FindItemIndex(ctx, number) > 0; });

    const QString crlf = QStringLiteral("\r\n");
    Dialogs::Message question;
    question.title = QStringLiteral("Add My Listings");
    question.text = QStringLiteral("Items Found = ") + QString::number(found.newCount + found.duplicates) +
                    crlf + QStringLiteral("Duplicate Items = ") + QString::number(found.duplicates) + crlf +
                    QStringLiteral("New Items = ") + QString::number(found.newCount) + crlf +
                    QStringLiteral("Category = ") + CurrentCategoryName(ctx) + crlf + crlf +
                    QStringLiteral("Add New Items?");
    question.buttons = Dialogs::Buttons::OkCancel;
    question.icon = Dialogs::Icon::Question;
    question.defaultButton = Dialogs::Answer::Ok;
    question.systemModal = true;
    // Nothing is held while the question is open, so the scheduler and the bids go on; the run
    // takes Updating again after it, unless something else began meanwhile.
    run.release();
    if (ctx.dialogs().message(question) != Dialogs::Answer::Ok) {
        ctx.MsgLab().setText(kCancelled);
        return;
    }
    if (PageChannel::refuseAsBusy(ctx, !PageChannel::idle(ctx))) return;
    run.take();

    s.GroupAddBusy = true;
    for (qsizetype k = 0; k < found.newNumbers.size(); ++k) {
        if (ctx.main.ProgramEnded) return;
        if (busyBeforeAdd(ctx)) return;
        s.ImportIndex = qint16(std::min<qsizetype>(k + 1, std::numeric_limits<qint16>::max()));
        ctx.main.ItemNumBox.setText(found.newNumbers[k]);
        // Stopped as a busy channel stops it before an add.
        if (Add_Auction_Item(ctx, found.newNumbers[k]) == AddOutcome::ChannelBusy) {
            PageChannel::refuseAsBusy(ctx, true);
            return;
        }
        if (s.CancelUpdate || s.GroupAddCancel) {
            ctx.MsgLab().setText(kCancelled);
            return;
        }
    }
    ctx.MsgLab().setText(QStringLiteral("Add Current listings Completed...."));
}
