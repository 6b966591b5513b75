/*
 * Fetches an update's files, checks each against its signature and hands them to the separate
 * updater program, or sends the user to a web page when a full download is needed. Form_Load has
 * to run first: it splits the description into the lines that the later steps index. Update_Click
 * then works through the files in order, waiting in the event pump while the channel's handlers
 * store and hash the bytes. The two sides meet in the shared update state: DLFileDone ends a wait,
 * and DLCancelled tells the resumed code to stop. A successful run ends the program so that the
 * updater can take over.
 */
#include "update/DownLoader.h"

#include "BusyText.h"
#include "Context.h"
#include "IEEvents.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Sounds.h"
#include "platform/BodySink.h"
#include "platform/BrowserPort.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Minisign.h"
#include "platform/NetworkExchange.h"
#include "platform/NetworkSession.h"
#include "platform/ProgramStarter.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "platform/WholeFile.h"
#include "update/UpdateFolder.h"
#include "update/VersionCheck.h"

#include <QRandomGenerator>

#include <cstdio>
#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Whole seconds, rounded down; a negative span, as after the clock was set back, counts as 0.
// 125000 ms gives 2 Minute, 5 Seconds. Minutes do not roll over into hours: 3700000 ms gives 61
// Minute, 40 Seconds.
QString elapsedText(qint64 ms) {
    const qint64 secs = qMax<qint64>(0, ms / 1000);
    // Each number after one blank, as the window always wrote them.
    return QStringLiteral("Elapsed Time:  ") + QString::number(secs / 60) + QStringLiteral(" Minute,  ") +
           QString::number(secs % 60) + QStringLiteral(" Seconds");
}

} // namespace

DownLoader::DownLoader(Context& ctx) : ctx_(ctx) {
    dl_ = std::make_unique<TransferChannel>(ctx.network());
    dl_->setPayloadCap(kPayloadCap);
    dl_->setHeaderEvents(true);
    // The size announced at StateResponseReceived feeds both the progress bar and the completeness
    // test in storeReply.
    connect(dl_.get(), &TransferChannel::stateChanged, this, &DownLoader::DL_StateChanged);
    // A payload goes to its file as it arrives: the window never holds one whole.
    new BodySink(dl_.get(), [this](const QByteArray& piece) { return takePiece(piece); });
}

DownLoader::~DownLoader() = default;

void DownLoader::setProgress(int value) {
    if (value == progress_) return;
    progress_ = value;
    Q_EMIT progressChanged(value);
}

int DownLoader::fileCount() const {
    return UpdateFolder::leadingCount(UpdateLines.value(3));
}

// The local name comes from the position alone, so the name the description gives never becomes a
// path here. Index 0 is UpdateFile0.dat.
QString DownLoader::payloadPath(int index) const {
    return ctx_.paths.file(QStringLiteral("UpdateFile") + QString::number(index) + QStringLiteral(".dat"));
}

void DownLoader::Form_Load() {
    UpdateState& u = ctx_.update;
    setProgress(0);
    u.DLFileDone = false;
    u.DLCancelled = false;
    // The raw bytes are kept beside the split text because the signature is checked against them,
    // not against decoded lines.
    description_ = u.UpdateDataBytes;
    descriptionSignature_.clear();
    updaterFetched_ = false;
    UpdateLines = UpdateFolder::lines(u.UpdateDataText);
    u.UpdateNotes = UpdateLines.value(1);
    const QString& version = ctx_.main.NewVersion;
    // Compares just the first three characters: 1.3.0 offered to a running 1.2.9 compares "1.3"
    // with "1.2" and needs the full download, while 1.2.10 would be patched.
    FullDownload = version.left(3) != kProgramVersion.left(3);
    if (!FullDownload) {
        DLtxt.setText(QStringLiteral("Update Version ") + version + kCrLf + kCrLf + u.UpdateNotes + kCrLf +
                      kCrLf + QStringLiteral("Click Update to Begin the Download."));
        return;
    }
    QString text =
        QStringLiteral("Update Version ") + version + kCrLf + kCrLf +
        QStringLiteral("Your current version requires a full download to update to this version.") + kCrLf +
        kCrLf;
    if (!u.UpdateNotes.isEmpty()) text += u.UpdateNotes + kCrLf + kCrLf;
    text += QStringLiteral("Click Update to go to the download site.");
    DLtxt.setText(text);
}

void DownLoader::Form_Activate(WindowHandle window) {
    General::SetOnTop(ctx_, window, -1);
}

// The download waits inside the event pump, so a second click can arrive while the first is still
// running; updating_ turns it away. The browser branch returns before the flag is set because it
// waits for nothing.
void DownLoader::Update_Click() {
    if (updating_) return;
    UpdateState& u = ctx_.update;
    // Only a newer version is offered, whichever way it is fetched.
    if (FullDownload && !notNewer()) {
        if (!u.DownLoaderSink) u.DownLoaderSink.reset(new IEEvents(ctx_));
        u.DownloadSiteURL = UpdateFolder::downloadPage(UpdateLines.value(0));
        if (ctx_.ports.browser)
            ctx_.browser().open(u.DownloadSiteURL, BrowserPort::Offline::Off, u.DownLoaderSink.get(), false);
        Q_EMIT unloadRequested();
        return;
    }
    // CancelDL_Click reads this flag too: while it is set, a cancel also stops the small-file read
    // and removes the stored description.
    updating_ = true;
    if (notNewer())
        refuseNotNewer();
    else if (!UpdateFolder::carriesProgram(UpdateLines))
        refuseWithoutProgram();
    else
        patchDownload();
    updating_ = false;
}

bool DownLoader::notNewer() const {
    return !ReleaseBinding::isNewer(ctx_.main.NewVersion, kProgramVersion);
}

void DownLoader::refuseNotNewer() {
    const QString& version = ctx_.main.NewVersion;
    // Two cases share this refusal: a version that parses but is not newer, and text that is no
    // version at all, which is quoted back instead of being compared.
    const QString why = ReleaseBinding::versionFields(version)
                            ? QStringLiteral("Version %1 is not newer than the running version, %2.")
                                  .arg(version, kProgramVersion)
                            : QStringLiteral("\"%1\" is not a version.").arg(version);
    UpdateFolder::refuse(ctx_, ReleaseBinding::refusedText(UpdateFolder::kVersionFile, why));
    fail();
    waitForCancel();
}

void DownLoader::refuseWithoutProgram() {
    UpdateFolder::refuse(
        ctx_, ReleaseBinding::refusedText(UpdateFolder::kDescriptionFile, UpdateFolder::noProgramRefusal()));
    fail();
    waitForCancel();
}

// Nothing is fetched until the description's signature has passed, since the description names all
// the other files. After each step that waits, cancel and program end are looked at before the
// result: CancelDL_Click has then already cleaned up, and an error message would be wrong.
void DownLoader::patchDownload() {
    UpdateState& u = ctx_.update;
    EventPump& pump = ctx_.pump();
    if (!fetchDescriptionSignature()) {
        if (u.DLCancelled || pump.isEnding()) return;
        fail();
        waitForCancel();
        return;
    }
    if (UpdateLines.value(0).contains(QLatin1String("<UPUEXE>"), Qt::CaseInsensitive)) {
        fetchUpdater();
        if (u.DLCancelled || pump.isEnding()) return;
    }
    const int n = fileCount();
    for (int i = 0; i < n; ++i) {
        const PayloadFetch fetched = fetchPayload(i);
        // No transfer is running in this case, so no channel event will report the failure; it has
        // to be done here.
        if (fetched == PayloadFetch::NotStarted) {
            fail();
            waitForCancel();
            return;
        }
        // A cancel sets DLFileDone as well, so the wait can come back as Done; DLCancelled tells
        // the two apart.
        if (fetched == PayloadFetch::Ended || u.DLCancelled) return;
        const bool signedOk = fetchSignature(i);
        if (u.DLCancelled || pump.isEnding()) return;
        if (!signedOk) {
            fail();
            waitForCancel();
            return;
        }
        setProgress(0);
        // Must be false again before handOver, whose waitForCancel waits on this same flag and
        // would return at once if the last payload had left it set.
        u.DLFileDone = false;
        u.DLCancelled = false;
    }
    handOver();
}

DownLoader::PayloadFetch DownLoader::fetchPayload(int index) {
    UpdateState& u = ctx_.update;
    CurFile = UpdateLines.value(4 + 2 * index);
    CurFileIndex = qint16(index);
    u.DLFileSize = 0;
    u.DLFileDone = false;
    u.DLCancelled = false;
    failed_ = false;
    // The order matters: an unusable name is refused before the local file is truncated, and the
    // request starts only once there is an open file to take its bytes.
    if (!UpdateFolder::usableRemoteName(CurFile) || !openPayload(index) ||
        !dl_->get(UpdateFolder::fileUrl(ctx_, CurFile)))
        return PayloadFetch::NotStarted;
    // A failed transfer leaves DLFileDone false, so this wait goes on, with the error text
    // showing, until the user cancels or the program ends.
    return ctx_.pump().waitUntil([&u] { return u.DLFileDone; }, -1) ? PayloadFetch::Done
                                                                    : PayloadFetch::Ended;
}

bool DownLoader::fetchDescriptionSignature() {
    // Kept beside the description for the updater, which learns the version from it.
    const qint64 waitMs = ctx_.network().limits().transferTimeoutMs;
    const auto signature = UpdateFolder::readFile(
        ctx_, UpdateFolder::kDescriptionFile + UpdateFolder::kSignatureSuffix, waitMs, Update::kSmallFileCap);
    if (ctx_.update.DLCancelled) return false;
    if (!UpdateFolder::passes(ctx_, UpdateFolder::kDescriptionFile, description_,
                              signature ? std::optional(signature->bytes) : std::nullopt,
                              UpdateFolder::kDescriptionFile, ctx_.main.NewVersion))
        return false;
    // Dereferenced without a test of its own: this relies on passes() refusing when no signature
    // was read. fetchUpdater relies on passesHash() in the same way.
    descriptionSignature_ = signature->bytes;
    return true;
}

void DownLoader::fetchUpdater() {
    // Replaces the updater only with a whole copy signed for this release, and only once every
    // payload passed; otherwise the one there is used. It goes to its file as it arrives and is
    // checked by the hash its bytes gave on the way.
    UpdateState& u = ctx_.update;
    // Beside the updater, named as a whole-file write's temporary of it ("Swapstep.tmp" and a
    // base-36 word): after a kill, the next start and the uninstaller know it as the program's.
    updaterTemp_ = ctx_.paths.file(UpdateFolder::kLocalUpdater + QStringLiteral(".tmp") +
                                   QString::number(QRandomGenerator::global()->generate(), 36));
    // The member is set before the first byte arrives, so deletePayloads can remove a partial copy
    // if the user cancels midway.
    const QString path = updaterTemp_;
    const std::optional<QByteArray> hash = UpdateFolder::streamFile(
        ctx_, UpdateFolder::kRemoteUpdater, path, kPayloadCap, [&u] { return u.DLCancelled; });
    if (!hash || u.DLCancelled) return;
    const qint64 waitMs = ctx_.network().limits().transferTimeoutMs;
    const auto signature = UpdateFolder::readFile(
        ctx_, UpdateFolder::kRemoteUpdater + UpdateFolder::kSignatureSuffix, waitMs, Update::kSmallFileCap);
    const std::optional<QByteArray> signatureBytes =
        signature ? std::optional(signature->bytes) : std::nullopt;
    if (u.DLCancelled || !UpdateFolder::passesHash(ctx_, UpdateFolder::kRemoteUpdater, *hash, signatureBytes,
                                                   ReleaseBinding::kUpdaterFile, ctx_.main.NewVersion)) {
        QFile::remove(path);
        return;
    }
    updaterFetched_ = true;
    updaterSignature_ = *signatureBytes;
}

bool DownLoader::writeUpdater() {
    if (!updaterFetched_) return true;
    const QString fetched = updaterTemp_;
    const QString path = ctx_.paths.file(UpdateFolder::kLocalUpdater);
    // Set before the rename, so the new updater is already executable when it appears under its
    // final name.
    if (!QFile::setPermissions(fetched, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther))
        return false;
    // One rename: the updater there is the old one or the new one, never a part.
    if (::rename(QFile::encodeName(fetched).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    updaterFetched_ = false;
    updaterTemp_.clear();
    return WholeFile::write(path + UpdateFolder::kSignatureSuffix, updaterSignature_);
}

bool DownLoader::fetchSignature(int index) {
    const qint64 waitMs = ctx_.network().limits().transferTimeoutMs;
    const auto signature =
        UpdateFolder::readFile(ctx_, CurFile + UpdateFolder::kSignatureSuffix, waitMs, Update::kSmallFileCap);
    const QString path = payloadPath(index);
    // Stored before it is checked; if the check then fails, fail() deletes it together with the
    // payload.
    if (signature && !WholeFile::write(path + UpdateFolder::kSignatureSuffix, signature->bytes)) return false;
    // Bound to the target it is offered for, in the version offered; checked on the hash the
    // file's bytes gave as they were stored.
    const QString target = ReleaseBinding::targetFile(UpdateLines.value(5 + 2 * index));
    return UpdateFolder::passesHash(ctx_, CurFile, payloadHash_,
                                    signature ? std::optional(signature->bytes) : std::nullopt, target,
                                    ctx_.main.NewVersion);
}

void DownLoader::DL_StateChanged(int state) {
    UpdateState& u = ctx_.update;
    switch (state) {
    case TransferChannel::StateResponseReceived: {
        // The first size counts for the whole transfer; fetchPayload sets it back to 0 for the
        // next file. A missing or unusable Content-Length leaves it 0, and storeReply then rejects
        // the reply.
        if (u.DLFileSize != 0) return;
        const QString length = dl_->header(QStringLiteral("Content-Length")).trimmed();
        if (length.isEmpty()) return;
        bool ok = false;
        const qint64 size = length.toLongLong(&ok);
        // A size that does not fit is no size: the reply fails when it is complete.
        if (!ok || size <= 0 || size > std::numeric_limits<qint32>::max()) return;
        u.DLFileSize = qint32(size);
        DLtxt.setText(QStringLiteral("Download File Size = ") + QString::number(size));
        return;
    }
    case TransferChannel::StateResponseCompleted:
        storeReply();
        return;
    case TransferChannel::StateError:
        // A transfer error or the time-out; a cancel reports its own way.
        if (!cancelling_) fail();
        return;
    default:
        return;
    }
}

bool DownLoader::openPayload(int index) {
    // An earlier file of that name is replaced, not overwritten in part.
    file_.setFileName(payloadPath(index));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    prehash_ = Minisign::Prehash();
    payloadHash_.clear();
    received_ = 0;
    drawn_ = false;
    return true;
}

int DownLoader::takePiece(const QByteArray& piece) {
    UpdateState& u = ctx_.update;
    Clock& clock = ctx_.clock();
    // Cancelled or failed: nothing more is stored.
    if (failed_ || !file_.isOpen()) return InetError::OperationCancelled;
    // Tested before writing, so the file never grows past the cap even when the announced size was
    // smaller or missing.
    if (received_ + piece.size() > kPayloadCap) return InetError::ReplyTooLarge;
    if (received_ == 0) u.DLStartTime = clock.nowUtcMs();
    if (file_.write(piece) != piece.size()) return InetError::Internal;
    // Hashed only after the write succeeded, so the hash covers the bytes handed to the file, in
    // their order.
    prehash_.add(piece);
    received_ += piece.size();
    // What the user sees is drawn only as often as it can change, and once the whole file is in.
    const qint64 now = clock.monotonicMs();
    if (drawn_ && now - lastDraw_ < kRedrawMs && received_ != u.DLFileSize) return InetError::None;
    drawn_ = true;
    lastDraw_ = now;
    // Multiplied in 64 bits, as a size near the 32-bit limit times 100 would overflow an int.
    // 1500000 of 2000000 bytes gives 75; more bytes than announced stay at 100.
    if (u.DLFileSize > 0) setProgress(int(qMin<qint64>(received_, u.DLFileSize) * 100 / u.DLFileSize));
    DLtxt.setText(QStringLiteral("Downloading ") + CurFile + kCrLf + kCrLf +
                  QStringLiteral("Download File Size = ") + QString::number(u.DLFileSize) + kCrLf + kCrLf +
                  QStringLiteral("Total Bytes Downloaded = ") + QString::number(received_) + kCrLf + kCrLf +
                  elapsedText(clock.nowUtcMs() - u.DLStartTime));
    return InetError::None;
}

void DownLoader::storeReply() {
    UpdateState& u = ctx_.update;
    if (received_ == 0) u.DLStartTime = ctx_.clock().nowUtcMs();
    if (failed_) return;
    // An error page's body has gone into the file like any other, so the status is what rejects it
    // here.
    if (u.DLFileSize <= 0 || dl_->httpStatus() < 200 || dl_->httpStatus() > 299 || !file_.isOpen()) {
        fail();
        return;
    }
    // The length must match exactly: 999 bytes of an announced 1000 fail, and so do 1001.
    if (received_ != u.DLFileSize || !file_.flush()) {
        fail();
        return;
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        fail();
        return;
    }
    // The hash has to be ready before DLFileDone lets fetchPayload return, because fetchSignature
    // checks it next.
    payloadHash_ = prehash_.finish();
    u.DLFileDone = true;
}

// Only the first failure of a transfer acts. The flag also makes takePiece refuse further pieces,
// so nothing is written after the files are deleted.
void DownLoader::fail() {
    if (failed_) return;
    failed_ = true;
    if (file_.isOpen()) file_.close();
    deletePayloads();
    ctx_.MsgLab().setText(QStringLiteral("Update Error! Update Cancelled!"));
}

void DownLoader::waitForCancel() {
    UpdateState& u = ctx_.update;
    ctx_.pump().waitUntil([&u] { return u.DLFileDone; }, -1);
}

void DownLoader::deletePayloads() {
    // The fetched updater too, when it was not put in place.
    if (!updaterTemp_.isEmpty()) QFile::remove(updaterTemp_);
    updaterTemp_.clear();
    updaterFetched_ = false;
    const int n = fileCount();
    for (int i = 0; i < n; ++i) {
        QFile::remove(payloadPath(i));
        QFile::remove(payloadPath(i) + UpdateFolder::kSignatureSuffix);
    }
}

void DownLoader::CancelDL_Click() {
    UpdateState& u = ctx_.update;
    // Cancelling can raise StateError on the channel; this flag keeps DL_StateChanged from
    // reporting the user's own cancel as an update error.
    cancelling_ = true;
    dl_->cancel();
    if (updating_ && u.UpdateRead) u.UpdateRead->cancel();
    cancelling_ = false;
    if (file_.isOpen()) file_.close();
    deletePayloads();
    if (updating_) {
        QFile::remove(ctx_.paths.file(UpdateFolder::kDescriptionFile));
        QFile::remove(ctx_.paths.file(UpdateFolder::kDescriptionFile + UpdateFolder::kSignatureSuffix));
    }
    // Both flags are needed: DLFileDone releases the waits, and DLCancelled makes the code that
    // resumes return without going on to the next step.
    u.DLCancelled = true;
    u.DLFileDone = true;
    Q_EMIT unloadRequested();
}

void DownLoader::handOver() {
    UpdateState& u = ctx_.update;
    DLtxt.setText(QStringLiteral("Download completed! Program will now exit and restart."));
    const QString description = ctx_.paths.file(UpdateFolder::kDescriptionFile);
    // Every file passed: the first program file is replaced now.
    if (!writeUpdater() || !WholeFile::write(description, description_ + "\r\n") ||
        !WholeFile::write(description + UpdateFolder::kSignatureSuffix, descriptionSignature_)) {
        fail();
        waitForCancel();
        return;
    }
    if (!waitForNoBid()) return;
    General::Pause(ctx_, 5);
    if (u.DLCancelled || ctx_.pump().isEnding()) return;
    // A bid may have come due during the pause.
    if (!waitForNoBid()) return;
    if (startUpdater()) {
        endProgram();
        return;
    }
    // The program keeps running; the files would only mislead a later updater run.
    ctx_.MsgLab().setText(QStringLiteral("Couldn't Run Update Program!"));
    // An updater already put in place stays, since writeUpdater has cleared its temporary name.
    deletePayloads();
    QFile::remove(description);
    QFile::remove(description + UpdateFolder::kSignatureSuffix);
    Q_EMIT unloadRequested();
}

bool DownLoader::waitForNoBid() {
    UpdateState& u = ctx_.update;
    BiddingState& b = ctx_.bidding;
    // Loops because another bid may have become pending by the time the wait returns.
    while (b.BidPending && !u.DLCancelled) {
        ctx_.MsgLab().setText(BusyText::bidPending());
        if (!ctx_.pump().waitUntil([&] { return !b.BidPending || u.DLCancelled; }, -1)) return false;
    }
    return !u.DLCancelled && !ctx_.pump().isEnding();
}

// Checks the updater on disk again, since it may be the previously installed one rather than a
// copy fetched in this run. Without a key or a readable signature it is not started.
bool DownLoader::startUpdater() {
    const QString path = ctx_.paths.file(UpdateFolder::kLocalUpdater);
    const Minisign key(ctx_.update.UpdatePublicKey);
    const std::optional<QByteArray> signature =
        Minisign::readSignatureFile(path + UpdateFolder::kSignatureSuffix);
    if (!key.hasKey() || !signature) return false;
    // The installed updater's own signature, also one from before signatures were bound.
    if (!ReleaseBinding::checkInstalledFile(key, path, signature, ReleaseBinding::kUpdaterFile).passed())
        return false;
    return ctx_.ports.starter && ctx_.ports.starter->startDetached(path, {}, ctx_.paths.programDir());
}

void DownLoader::endProgram() {
    // At once: none of the main window's shut-down steps.
    ctx_.main.ProgramEnded = true;
    if (ctx_.ports.pump) ctx_.pump().end();
    ctx_.mainWindow().quitProgram();
}
