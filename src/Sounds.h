#pragma once

#include "platform/WindowPort.h"

#include <QString>

struct Context;

// The pictures of ImageList1 that SoundIcon shows.
inline constexpr int kSoundOnImage = 15;
inline constexpr int kSoundOffImage = 16;

// Plays the wave file "Sounds/<SndFn>.wav" LoopCnt times, one after the other: on the sound
// queue's thread when the context has one (returning at once), else here, processing events
// before each play. Clearing SoundPlaying (a key press, a grid click, or a later sound ending)
// stops the remaining repeats. Does not look at Options/Sound: callers do.
void SoundEffects(Context& ctx, const QString& SndFn, int LoopCnt);

// Switches Options/Sound, the status-bar picture and the status text; plays "AddItem" when
// switched on.
void Toggle_Sound_Click(Context& ctx);

// The start-up choice of the status-bar picture: sound on only when Options/Sound says so,
// so a missing setting shows sound off, as every player of sounds reads it. Sets and returns
// SoundIconImage.
int SoundIconAtStartup(Context& ctx);

namespace General {
// mode -1: keep above all ordinary windows; 0: release; any other: bring to the front once.
void SetOnTop(Context& ctx, WindowHandle window, int mode);
// Waits whole seconds on the monotonic clock, processing events throughout.
void Pause(Context& ctx, qint32 seconds);
} // namespace General
