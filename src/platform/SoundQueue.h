#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class SoundPlayer;

// Plays sounds on a thread of its own, one play at a time in the order asked, so the thread that
// asks never waits for a play (a "Win" three times is two seconds). A sound's repeats are decided
// on the asking thread between two plays: keepOn false ends them, and so does a sound asked for
// meanwhile, which plays after the play that is on. ended runs on the asking thread once a sound
// has played all it will play (not for a sound a later one ended).
class SoundQueue : public QObject {
public:
    explicit SoundQueue(SoundPlayer& player);
    // Waits for the play that is on; nothing more is played.
    ~SoundQueue() override;
    SoundQueue(const SoundQueue&) = delete;
    SoundQueue& operator=(const SoundQueue&) = delete;

    void play(const QString& wavPath, int count, std::function<bool()> keepOn, std::function<void()> ended);
    // Nothing plays and nothing waits to.
    bool idle() const { return !playing_ && !job_; }

private:
    struct Job {
        QString path;
        int left = 0;
        bool started = false;
        std::function<bool()> keepOn;
        std::function<void()> ended;
    };
    void next();
    void run();

    SoundPlayer& player_;
    std::optional<Job> job_;
    bool playing_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<QString> request_;
    bool stop_ = false;
    std::thread thread_;
};
