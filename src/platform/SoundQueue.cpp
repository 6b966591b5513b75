/*
 * Hands one wave path at a time to a worker thread and lets the asking thread decide between plays
 * whether another follows. play() replaces the job and calls next(), which passes a path through
 * request_; run() plays it and posts back a call that clears playing_ and enters next() again.
 * job_ and playing_ stay on the asking thread, and request_ and stop_ cross under mutex_.
 */
#include "platform/SoundQueue.h"

#include "platform/SoundPlayer.h"

SoundQueue::SoundQueue(SoundPlayer& player) : player_(player), thread_([this] { run(); }) {}

SoundQueue::~SoundQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SoundQueue::play(const QString& wavPath, int count, std::function<bool()> keepOn,
                      std::function<void()> ended) {
    job_ = Job{wavPath, count, false, std::move(keepOn), std::move(ended)};
    next();
}

void SoundQueue::next() {
    if (playing_ || !job_) return;
    if (job_->left <= 0 || (job_->started && job_->keepOn && !job_->keepOn())) {
        // Moved out and the job cleared first, so that ended may call play() without its new job
        // being wiped.
        std::function<void()> ended = std::move(job_->ended);
        job_.reset();
        if (ended) ended();
        return;
    }
    job_->started = true;
    --job_->left;
    playing_ = true;
    {
        std::lock_guard lock(mutex_);
        request_ = job_->path;
    }
    wake_.notify_one();
}

void SoundQueue::run() {
    for (;;) {
        QString path;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || request_; });
            if (stop_) return;
            path = *request_;
            request_.reset();
        }
        player_.playBlocking(path);
        QMetaObject::invokeMethod(
            this,
            [this] {
                playing_ = false;
                next();
            },
            Qt::QueuedConnection);
    }
}
