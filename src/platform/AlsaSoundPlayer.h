#pragma once

#include "platform/SoundPlayer.h"

#include <QString>

// Plays a wave file through an ALSA device and returns when it has been heard to the end.
// Without a device, or with a file it cannot read, it plays nothing and says so once.
class AlsaSoundPlayer : public SoundPlayer {
public:
    // fallbackWav stands in for a file that cannot be read, as the system's default sound
    // did on Windows; empty: play nothing then.
    explicit AlsaSoundPlayer(QString device = QStringLiteral("default"), QString fallbackWav = {});

    void playBlocking(const QString& wavPath) override;

private:
    void warnOnce(const QString& what);

    QString device_;
    QString fallbackWav_;
    bool warned_ = false;
};
