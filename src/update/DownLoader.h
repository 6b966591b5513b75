#pragma once

#include "platform/Minisign.h"
#include "platform/TextControl.h"
#include "platform/WindowPort.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct Context;
class TransferChannel;

// The download window's logic: offers a patch or a full download of the published version,
// fetches and checks the payload files into the program folder and hands over to the updater.
// The window mirrors DLtxt and the progress value and unloads itself on unloadRequested().
class DownLoader : public QObject {
    Q_OBJECT
public:
    explicit DownLoader(Context& ctx);
    ~DownLoader() override;

    void Form_Load();
    // Keeps the window above all others.
    void Form_Activate(WindowHandle window);
    void Update_Click();
    void CancelDL_Click();
    void DL_StateChanged(int state);

    // What the window shows.
    TextControl DLtxt;
    int DLProgress() const { return progress_; }

    // Form-level state.
    bool FullDownload = false;
    QStringList UpdateLines;
    QString CurFile;
    qint16 CurFileIndex = 0;

    TransferChannel& DL() { return *dl_; }
    // An Update runs (from the click to its end, its cancel or the end of the program).
    bool updating() const { return updating_; }

    // Fetches payload file `index` of UpdateLines into its UpdateFile<index>.dat and waits until
    // it is in: Done (cancelled or failed included, as DLCancelled and the file tell), NotStarted
    // when its name or file was refused or the request did not go, Ended when the program ends.
    enum class PayloadFetch { Done, NotStarted, Ended };
    PayloadFetch fetchPayload(int index);

    // The texts and the bar are redrawn at most this often while chunks arrive.
    static constexpr qint64 kRedrawMs = 100;
    // The largest payload file taken.
    static constexpr qint64 kPayloadCap = 512LL * 1024 * 1024;

Q_SIGNALS:
    void progressChanged(int value);
    // Close (unload) the window.
    void unloadRequested();

private:
    void patchDownload();
    bool fetchDescriptionSignature();
    void fetchUpdater();
    bool fetchSignature(int index);
    bool notNewer() const;
    void refuseNotNewer();
    void refuseWithoutProgram();
    bool writeUpdater();
    void handOver();
    bool waitForNoBid();
    bool startUpdater();
    void endProgram();
    bool openPayload(int index);
    int takePiece(const QByteArray& piece);
    void storeReply();
    void fail();
    void waitForCancel();
    void deletePayloads();
    void setProgress(int value);
    int fileCount() const;
    QString payloadPath(int index) const;

    Context& ctx_;
    std::unique_ptr<TransferChannel> dl_;
    QFile file_;
    // The description as loaded: what the hand-over writes, whatever a later check reads.
    QByteArray description_;
    QByteArray descriptionSignature_;
    // The updater fetched into a temporary file beside it (its path) and checked, with its
    // signature; put in place only once every payload passed.
    QString updaterTemp_;
    bool updaterFetched_ = false;
    QByteArray updaterSignature_;
    // The payload file being fetched goes to disk as it arrives, hashed on the way.
    Minisign::Prehash prehash_;
    QByteArray payloadHash_;
    qint64 received_ = 0;
    qint64 lastDraw_ = 0;
    bool drawn_ = false;
    int progress_ = 0;
    bool updating_ = false;
    bool cancelling_ = false;
    bool failed_ = false;
};
