#include "items/ItemList.h"

#include "Context.h"
#include "OperationLog.h"
#include "items/ItemListFormat.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FreshMemory.h"
#include "platform/SnapshotWriter.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

const QString kListName = QStringLiteral("Auction Items.dat");

QString listPath(const Context& ctx) {
    return ctx.paths.file(kListName);
}

// A name beside the list that no earlier copy has, so nothing the user may want back is replaced.
QString asideName(Context& ctx, const QString& path, const QString& mark = QStringLiteral(".damaged-")) {
    const QString stamp =
        ctx.timeLocale().toLocal(ctx.clock().nowUtcMs()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + mark + stamp;
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

QString describe(ItemListFormat::Damage damage) {
    switch (damage) {
    case ItemListFormat::Damage::ExtraBytes:
        return QStringLiteral("bytes after the counted items were left out");
    case ItemListFormat::Damage::Short:
        return QStringLiteral("it holds fewer items than its count");
    case ItemListFormat::Damage::CutRecord:
        return QStringLiteral("an item is cut short; what of it was whole is kept");
    case ItemListFormat::Damage::None:
        break;
    }
    return QStringLiteral("it could not be read; the list starts empty");
}

QString backupPath(const Context& ctx) {
    return ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak");
}

// The backup's items when it reads whole; nothing otherwise.
std::optional<int> wholeBackupItems(const Context& ctx) {
    QFile file(backupPath(ctx));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A 0-byte file is no list a save writes: restored, it would be a damaged list.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty()) return std::nullopt;
    AuctionItemList scratch;
    ItemListFormat::Damage damage = ItemListFormat::Damage::None;
    if (!ItemListFormat::decode(bytes, scratch, &damage) || damage != ItemListFormat::Damage::None)
        return std::nullopt;
    return int(scratch.size() - 1);
}

// Whether the backup would restore a whole list.
bool backupReadsWhole(const Context& ctx) {
    return wholeBackupItems(ctx).has_value();
}

// The backup as it is now, kept whole beside it under a name of its own: the first save with
// backup after a damage report would replace it by the damaged list's remains. Says what became
// of it; empty when there is no backup.
QString keepBackup(Context& ctx) {
    const QString path = backupPath(ctx);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.isEmpty()) return {};
    const QString target = asideName(ctx, path, QStringLiteral(".before-damage-"));
    const QString name = QStringLiteral("Saved Items/") + QFileInfo(target).fileName();
    QString error;
    if (WholeFile::write(target, bytes, &error, WholeFile::Private)) {
        OpLog::Write(ctx, QStringLiteral(" - The item list's backup was kept as \"%1\"").arg(name));
        return QStringLiteral("A Copy Of The Backup Was Kept As ") + name;
    }
    OpLog::Write(ctx, QStringLiteral(" - The item list's backup could not be kept aside: %1").arg(error));
    return QStringLiteral("No Copy Of The Backup Could Be Kept - ") + error;
}

// The box of a damaged list, whose backup is first kept aside. noBackupSaid: the box also says
// so when no backup holds items.
void tellDamaged(Context& ctx, const QString& text, bool noBackupSaid = false) {
    const QString backup = keepBackup(ctx);
    if (!ctx.ports.dialogs) return;
    Dialogs::Message m;
    m.title = QStringLiteral("Item List Damaged");
    m.text = text;
    if (!backup.isEmpty()) m.text += QStringLiteral("\r\n\r\n") + backup;
    if (noBackupSaid ? wholeBackupItems(ctx).value_or(0) > 0 : backupReadsWhole(ctx))
        m.text += QStringLiteral("\r\n\r\nFile > Restore Backup File Restores The Backup");
    else if (noBackupSaid)
        m.text += QStringLiteral("\r\n\r\nNo Backup Holds Items");
    m.icon = Dialogs::Icon::Warning;
    ctx.dialogs().message(m);
}

// Keeps the damaged file whole under a new name before anything replaces it; true when the copy
// was made. A file that could not be read at all is moved aside and an empty one takes its place.
bool keepDamaged(Context& ctx, const QString& path, const QByteArray& bytes, ItemListFormat::Damage damage,
                 bool unreadable) {
    const QString target = asideName(ctx, path);
    const QString name = QFileInfo(target).fileName();
    QString error;
    bool kept = false;
    if (unreadable) {
        kept = QFile::rename(path, target);
        if (kept) {
            // An empty list as a save writes it: a 0-byte list is a damaged one.
            QString ignored;
            WriteEmptyItemList(path, &ignored);
        } else {
            error = QStringLiteral("It could not be renamed");
        }
    } else {
        kept = WholeFile::write(target, bytes, &error, WholeFile::Private);
    }
    if (kept) {
        OpLog::Write(ctx, QStringLiteral(" - The item list \"%1\" was damaged (%2); it was kept as \"%3\"")
                              .arg(kListName, describe(damage), name));
        tellDamaged(ctx, QStringLiteral("The Item List Was Damaged! A Copy Was Kept As ") + name);
    } else {
        OpLog::Write(ctx,
                     QStringLiteral(" - The item list \"%1\" was damaged (%2) and no copy could be kept: %3")
                         .arg(kListName, describe(damage), error));
        tellDamaged(ctx, QStringLiteral("The Item List Was Damaged! No Copy Could Be Kept - ") + error);
    }
    return kept;
}

enum class ListRead { Read, Missing, Failed };

ListRead readList(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return file.exists() ? ListRead::Failed : ListRead::Missing;
    // One buffer of the file's size, its pages made at once; whatever the file gained since is
    // read after it.
    const qint64 size = file.size();
    bytes = QByteArray(size, Qt::Uninitialized);
    FreshMemory::prepareForWriting(bytes.data(), size);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    bytes.truncate(got);
    if (got == size) bytes += file.readAll();
    return file.error() == QFileDevice::NoError ? ListRead::Read : ListRead::Failed;
}

} // namespace

void Load_Auction_Items(Context& ctx) {
    // A save still on its way would replace the file after it was read.
    FinishListSaves(ctx);
    const QString path = listPath(ctx);
    QByteArray bytes;
    ItemListFormat::Damage damage = ItemListFormat::Damage::None;
    const ListRead read = readList(path, bytes);
    if (read == ListRead::Missing) {
        // A new list is written as a save writes an empty one, so that an empty file is a
        // damaged list.
        QString ignored;
        WriteEmptyItemList(path, &ignored);
    }
    // Each end instant is read from its text once, as its item is read, not on every tick.
    General::ItemEndReader readEnd(ctx);
    const bool readable =
        read != ListRead::Failed && ItemListFormat::decode(bytes, ctx.items.AucItems, &damage,
                                                           [&](const AuctionItem& item) { readEnd(item); });
    if (!readable) ctx.items.AucItems = AuctionItemList(1);
    ctx.items.ItemCount = static_cast<qint16>(ctx.items.AucItems.size() - 1);
    if (read == ListRead::Read && bytes.isEmpty()) {
        // A save never leaves an empty file: one found lost whatever it held.
        OpLog::Write(ctx, QStringLiteral(" - The item list \"%1\" was empty; there was nothing to copy aside")
                              .arg(kListName));
        tellDamaged(ctx,
                    QStringLiteral("The Item List Was Damaged! It Was Empty, So There Was Nothing "
                                   "To Copy Aside"),
                    true);
        // Told once: the next start finds the empty list a save writes.
        QString ignored;
        WriteEmptyItemList(path, &ignored);
        return;
    }
    if (readable && damage == ItemListFormat::Damage::None) return;
    // Once a copy is kept, the file is written again as it now reads, with its true count, so the
    // next save cannot lose what the copy holds and the next start finds a whole file.
    if (keepDamaged(ctx, path, bytes, damage, !readable) && readable) Save_Auction_Items(ctx, false);
}

namespace {

const QString kNotSaved = QStringLiteral("Item List Not Saved - ");

void reportSaveFailure(Context& ctx, const QString& path, const QString& reason) {
    ItemsState& s = ctx.items;
    s.ListSaveFailed = true;
    s.ListSaveFailure = reason;
    ctx.MsgLab().setText(kNotSaved + reason);
    OpLog::Write(ctx, QStringLiteral(" - ") + kNotSaved + reason);
    if (s.ListSaveFailureShown || !ctx.ports.dialogs) return;
    // Set first: the box lets events run, and a save failing meanwhile must not open a second.
    s.ListSaveFailureShown = true;
    Dialogs::Message m;
    m.title = QStringLiteral("Item List Not Saved");
    m.text = QStringLiteral("The item list could not be saved to\r\n\r\n") + QDir::toNativeSeparators(path) +
             QStringLiteral("\r\n\r\n") + reason +
             QStringLiteral("\r\n\r\nThe items stay in memory and the program keeps trying to save them. "
                            "Changes are lost if the program ends before a save succeeds.");
    m.icon = Dialogs::Icon::Critical;
    ctx.dialogs().message(m);
}

// A save's outcome, on the thread that owns the list: a failure is reported, a success after a
// failure clears the report.
void settleSave(Context& ctx, const SnapshotWriter::Outcome& outcome) {
    if (!outcome.ok) {
        reportSaveFailure(ctx, outcome.failedPath,
                          WholeFile::failureReason(outcome.failedPath, outcome.error));
        return;
    }
    if (!ctx.items.ListSaveFailed) return;
    ctx.items.ListSaveFailed = false;
    ctx.items.ListSaveFailure.clear();
    if (ctx.MsgLab().text().startsWith(kNotSaved)) ctx.MsgLab().setText(QString());
    OpLog::Write(ctx, QStringLiteral(" - Item List Saved Again"));
}

// The list as it is now, and the files it goes to.
SnapshotWriter::Snapshot takeSnapshot(Context& ctx, bool BackUp) {
    auto& items = ctx.items.AucItems;
    if (items.isEmpty()) items.resize(1);
    items[0].ItemNum = QString::number(ctx.items.ItemCount);
    SnapshotWriter::Snapshot snapshot;
    snapshot.bytes = ItemListFormat::encode(items);
    snapshot.access = WholeFile::Private;
    snapshot.paths << listPath(ctx);
    const QString savedItems = ctx.paths.savedItemsDir();
    if (BackUp && QFileInfo(savedItems).isDir())
        snapshot.paths << savedItems + QStringLiteral("/Auction Items.bak");
    ++ctx.items.ListSaveCount;
    return snapshot;
}

SnapshotWriter::Outcome writeNow(const SnapshotWriter::Snapshot& snapshot) {
    SnapshotWriter::Outcome outcome;
    for (const QString& path : snapshot.paths) {
        QString error;
        if (WholeFile::write(path, snapshot.bytes, &error, snapshot.access)) continue;
        outcome.ok = false;
        outcome.failedPath = path;
        outcome.error = error;
        break;
    }
    return outcome;
}

SnapshotWriter* listWriter(Context& ctx) {
    SnapshotWriter* writer = ctx.ports.listWriter;
    if (writer) writer->setOutcomeHandler([&ctx](const SnapshotWriter::Outcome& o) { settleSave(ctx, o); });
    return writer;
}

} // namespace

bool Save_Auction_Items(Context& ctx, bool BackUp) {
    SnapshotWriter::Snapshot snapshot = takeSnapshot(ctx, BackUp);
    if (SnapshotWriter* writer = listWriter(ctx)) {
        writer->submit(std::move(snapshot));
        return true;
    }
    const SnapshotWriter::Outcome outcome = writeNow(snapshot);
    settleSave(ctx, outcome);
    return outcome.ok;
}

bool SaveItemListNow(Context& ctx, bool BackUp) {
    SnapshotWriter* writer = listWriter(ctx);
    if (!writer) return Save_Auction_Items(ctx, BackUp);
    const quint64 serial = writer->submit(takeSnapshot(ctx, BackUp));
    const std::optional<SnapshotWriter::Outcome> outcome = writer->finish(serial);
    return outcome && outcome->ok;
}

void FinishListSaves(Context& ctx) {
    if (SnapshotWriter* writer = listWriter(ctx)) writer->finish();
}

bool CheckProgramFolder(Context& ctx) {
    const QString path = listPath(ctx);
    // A probe beside the list, the way a save writes its temporary file.
    QFile probe(
        ctx.paths.file(QStringLiteral(".write-test-") + QString::number(QCoreApplication::applicationPid())));
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        probe.close();
        probe.remove();
        const QFileInfo list(path);
        if (!list.isDir()) return true;
    }
    reportSaveFailure(ctx, path, WholeFile::failureReason(path, probe.errorString()));
    return false;
}

void Sort_Auction_Items(Context& ctx) {
    auto& items = ctx.items.AucItems;
    const int count = std::min<int>(ctx.items.ItemCount, items.size() - 1);
    if (count <= 1) return;

    struct Key {
        qint64 end;
        bool readable;
        int index;
    };
    std::vector<Key> keys;
    keys.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const EndInstant& end = General::ItemEnd(ctx, items[i]);
        keys.push_back({end.known ? end.utcMs : 0, end.known, i});
    }
    // Earlier instants first (ended items have the earliest); unreadable ones after all others.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.readable != b.readable) return a.readable;
        return a.readable && a.end < b.end;
    });

    AuctionItemList sorted;
    sorted.reserve(items.size());
    sorted.append(std::move(items[0]));
    for (const Key& k : keys)
        sorted.append(std::move(items[k.index]));
    for (int i = count + 1; i < items.size(); ++i)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

bool WriteEmptyItemList(const QString& path, QString* error) {
    AuctionItemList empty(1);
    empty[0].ItemNum = QStringLiteral("0");
    return WholeFile::write(path, ItemListFormat::encode(empty), error, WholeFile::Private);
}

int FindItemIndex(Context& ctx, const QString& INum) {
    const auto& items = ctx.items.AucItems;
    const int count = std::min<int>(ctx.items.ItemCount, items.size() - 1);
    for (int i = 1; i <= count; ++i)
        if (items[i].ItemNum == INum) return i;
    return 0;
}
