#pragma once

#include "platform/WholeFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes snapshots of a file's bytes on a thread of its own, so the thread that takes them never
// waits for the disk. Each file is written whole (WholeFile: temporary file, checked writes,
// synced, renamed; the old file kept on failure). One snapshot is written at a time; a newer one
// replaces one still waiting (its files joined to the newer's), so the disk gets the newest bytes
// and never an older snapshot after a newer one. Outcomes come on the thread that owns the writer,
// in the order the snapshots were written, through the outcome handler.
class SnapshotWriter : public QObject {
public:
    struct Snapshot {
        QByteArray bytes;
        // Written in order; a failure leaves the files after it alone.
        QStringList paths;
        WholeFile::Access access = WholeFile::Shared;
    };
    struct Outcome {
        quint64 serial = 0;
        bool ok = true;
        QString failedPath;
        QString error;
    };
    // Writes one file whole; false with error set when it could not.
    using WriteFile = std::function<bool(const QString& path, const QByteArray& bytes,
                                         WholeFile::Access access, QString* error)>;
    using OutcomeHandler = std::function<void(const Outcome&)>;

    // write: how a file is written (WholeFile::write, synced, when not given).
    explicit SnapshotWriter(WriteFile write = {}, QObject* parent = nullptr);
    // Waits for the snapshot being written and the one waiting; their outcomes are not delivered.
    ~SnapshotWriter() override;
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // Hands a snapshot over and returns at once; its serial (counting from 1).
    quint64 submit(Snapshot snapshot);
    // Waits, without processing events, until every snapshot handed over is on the disk or failed,
    // then delivers the outcomes not yet delivered. The outcome of serial when asked for; an older
    // snapshot that a newer one replaced has none.
    std::optional<Outcome> finish(quint64 serial = 0);

    void setOutcomeHandler(OutcomeHandler handler) { handler_ = std::move(handler); }
    // A snapshot is being written or waits.
    bool busy() const;

private:
    void run();
    void deliver();

    WriteFile write_;
    OutcomeHandler handler_;
    // What finish() was asked for; on the owner's thread.
    quint64 askedSerial_ = 0;
    std::optional<Outcome> asked_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Snapshot> waiting_;
    quint64 waitingSerial_ = 0;
    bool writing_ = false;
    bool stopping_ = false;
    quint64 lastSerial_ = 0;
    std::deque<Outcome> done_;
    std::thread thread_;
};
