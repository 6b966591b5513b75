/*
 * A background thread takes the newest snapshot from a single slot, writes it to its paths and
 * queues an outcome for the owner's thread. submit() fills the slot, run() empties it, and
 * deliver() drains the queue, called either by a posted event or by finish(). The slot, the queue
 * and the flags are shared under mutex_, while askedSerial_ and asked_ are used outside it by
 * finish() and deliver(), so both must run on the owner's thread.
 */
#include "platform/SnapshotWriter.h"

#include <QMetaObject>

SnapshotWriter::SnapshotWriter(WriteFile write, QObject* parent) : QObject(parent), write_(std::move(write)) {
    if (!write_)
        write_ = [](const QString& path, const QByteArray& bytes, WholeFile::Access access, QString* error) {
            return WholeFile::write(path, bytes, error, WholeFile::Sync::Durable, access);
        };
    // Started last, once write_ is set, because run() may use it at once.
    thread_ = std::thread([this] { run(); });
}

SnapshotWriter::~SnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

quint64 SnapshotWriter::submit(Snapshot snapshot) {
    quint64 serial = 0;
    {
        std::lock_guard lock(mutex_);
        // If A and B wait and a newer snapshot names only A, the newer one is written to A and
        // then B.
        if (waiting_) {
            // The waiting one is never written: its files take the newer bytes instead.
            for (const QString& path : waiting_->paths)
                if (!snapshot.paths.contains(path)) snapshot.paths.append(path);
        }
        waiting_ = std::move(snapshot);
        serial = waitingSerial_ = ++lastSerial_;
    }
    wake_.notify_all();
    return serial;
}

bool SnapshotWriter::busy() const {
    std::lock_guard lock(mutex_);
    return writing_ || waiting_.has_value();
}

std::optional<SnapshotWriter::Outcome> SnapshotWriter::finish(quint64 serial) {
    askedSerial_ = serial;
    asked_.reset();
    // A handler's box lets events in, which may hand over more, or deliver the one asked for.
    do {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !writing_ && !waiting_; });
        }
        deliver();
    } while (busy());
    return asked_;
}

void SnapshotWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (!waiting_) return; // stopping with nothing left to write
        Snapshot snapshot = std::move(*waiting_);
        const quint64 serial = waitingSerial_;
        waiting_.reset();
        // Set under the same lock that empties the slot, so busy() and finish() see no moment
        // where a snapshot taken but unwritten looks done.
        writing_ = true;
        lock.unlock();

        Outcome outcome;
        outcome.serial = serial;
        for (const QString& path : snapshot.paths) {
            QString error;
            if (write_(path, snapshot.bytes, snapshot.access, &error)) continue;
            outcome.ok = false;
            outcome.failedPath = path;
            outcome.error = error;
            break;
        }

        lock.lock();
        writing_ = false;
        // Queued before idle_ is signalled, so finish() finds the outcome when it wakes.
        done_.push_back(std::move(outcome));
        if (!waiting_) idle_.notify_all();
        if (!stopping_)
            QMetaObject::invokeMethod(
                this, [this] { deliver(); }, Qt::QueuedConnection);
    }
}

void SnapshotWriter::deliver() {
    for (;;) {
        Outcome outcome;
        {
            std::lock_guard lock(mutex_);
            if (done_.empty()) break;
            // Taken out under the lock but handled without it, so the handler may call submit() or
            // finish().
            outcome = std::move(done_.front());
            done_.pop_front();
        }
        if (askedSerial_ != 0 && outcome.serial == askedSerial_) asked_ = outcome;
        // The handler may show a box whose events hand over and finish more snapshots.
        if (handler_) handler_(outcome);
    }
}
