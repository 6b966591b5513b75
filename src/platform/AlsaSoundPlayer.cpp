/*
 * Plays a sound file synchronously: libsndfile decodes it to 16-bit samples and ALSA takes them in
 * blocks. The file is opened before the device, so an unreadable one never touches the device.
 * Both handles sit in unique_ptrs, so each early return closes them. Device problems go through
 * warnOnce(), which speaks once per player.
 */
#include "platform/AlsaSoundPlayer.h"

#include <QDebug>
#include <alsa/asoundlib.h>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

// alsa-lib prints every failure to stderr by itself; we report once, in our own words.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

SndFilePtr openWav(const QString& path, SF_INFO& info) {
    if (path.isEmpty()) return nullptr;
    // libsndfile reads this struct when opening for reading, so it must be cleared first, also
    // when the second attempt reuses it.
    info = SF_INFO{};
    return SndFilePtr(sf_open(path.toLocal8Bit().constData(), SFM_READ, &info));
}

} // namespace

AlsaSoundPlayer::AlsaSoundPlayer(QString device, QString fallbackWav)
    : device_(std::move(device)), fallbackWav_(std::move(fallbackWav)) {
    // The handler is global to alsa-lib, so it silences the whole process and not just this
    // player.
    snd_lib_error_set_handler(quietAlsa);
}

void AlsaSoundPlayer::warnOnce(const QString& what) {
    // One flag covers both kinds of failure: after a failed open, a refused format is not reported
    // either.
    if (warned_) return;
    warned_ = true;
    qWarning().noquote() << "Sound effects are silent:" << what;
}

void AlsaSoundPlayer::playBlocking(const QString& wavPath) {
    SF_INFO info;
    SndFilePtr file = openWav(wavPath, info);
    // The fallback is skipped when it is the very file that just failed.
    if (!file && wavPath != fallbackWav_) file = openWav(fallbackWav_, info);
    if (!file || info.channels < 1 || info.samplerate < 1) return;

    snd_pcm_t* raw = nullptr;
    // Opened without blocking so a device held by another program does not hang us here.
    int rc = snd_pcm_open(&raw, device_.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        warnOnce(
            QStringLiteral("cannot open \"%1\" (%2)").arg(device_, QString::fromLocal8Bit(snd_strerror(rc))));
        return;
    }
    PcmPtr pcm(raw);
    // Back to blocking mode once the device is held, so that snd_pcm_writei() waits for room
    // instead of failing when the buffer is full.
    snd_pcm_nonblock(pcm.get(), 0);
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                            static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate),
                            1 /* resample */, 200'000 /* µs latency */);
    if (rc < 0) {
        warnOnce(QStringLiteral("\"%1\" refuses the format (%2)")
                     .arg(device_, QString::fromLocal8Bit(snd_strerror(rc))));
        return;
    }

    constexpr sf_count_t kFrames = 2048;
    // Sized in samples, not frames: a stereo file needs 2048 * 2 = 4096 shorts.
    std::vector<short> buffer(static_cast<size_t>(kFrames * info.channels));
    // Counted over the whole sound, not per block: the ninth failed write ends playback.
    int recoveries = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file.get(), buffer.data(), kFrames);
        if (got <= 0) break;
        const short* p = buffer.data();
        snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(got);
        while (left > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm.get(), p, left);
            if (n < 0) {
                // An underrun or a suspend: recover a few times, else give up on this sound.
                if (++recoveries > 8 || snd_pcm_recover(pcm.get(), static_cast<int>(n), 1) < 0) return;
                continue;
            }
            // A write may take fewer frames than offered. If 500 of 2048 stereo frames go out,
            // 1548 are left and p moves on by 1000 shorts.
            left -= static_cast<snd_pcm_uframes_t>(n);
            p += n * info.channels;
        }
    }
    // Waits until the queued samples have been played; closing the device straight away would cut
    // off the end of the sound.
    snd_pcm_drain(pcm.get());
}
