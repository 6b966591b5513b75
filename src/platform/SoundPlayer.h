#pragma once

#include <QString>

// Blocking playback of one wave file.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the file and returns when it has finished; silent when there is no device or the
    // file cannot be read.
    virtual void playBlocking(const QString& wavPath) = 0;
};
