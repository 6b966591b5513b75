#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// For a test that a named pipe is never opened as a file: should the code under test open it
// and wait for a writer after all, the guard becomes that writer once a long bound has passed,
// so the test fails (gaveUp) instead of hanging. The bound measures nothing: a passing run never
// reaches it. An empty path guards nothing.
class PipeGuard {
public:
    explicit PipeGuard(const QString& path) : path_(QFile::encodeName(path)) {
        if (!path.isEmpty()) thread_ = std::thread([this] { watch(); });
    }
    ~PipeGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

    bool gaveUp() const { return gaveUp_; }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        gaveUp_ = true;
        // A writer lets the reader's open return; closing it ends the reader's read.
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

    QByteArray path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::atomic<bool> gaveUp_{false};
};
