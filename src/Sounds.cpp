#include "Sounds.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "platform/EventPump.h"
#include "platform/SoundPlayer.h"
#include "platform/SoundQueue.h"
#include "platform/StatusLine.h"

namespace {

// Every reader, the start-up picture and the settings dialog included, takes a missing or
// unreadable Sound setting as off.
bool soundSettingOn(const Context& ctx) {
    return ReadOptionFlag(ctx, QString::fromLatin1(Catalogue::Options::Sound),
                          Catalogue::Options::SoundDefaultAtToggle);
}

bool writeSound(Context& ctx, bool on) {
    using namespace Catalogue::Options;
    return WriteSetting(ctx, kAppName, Section, Sound, SettingValue::checkText(on));
}

} // namespace

void SoundEffects(Context& ctx, const QString& SndFn, int LoopCnt) {
    const QString path = ctx.paths.soundsDir() + '/' + SndFn + QStringLiteral(".wav");
    if (ctx.ports.soundQueue && LoopCnt > 0) {
        // The plays go on beside the program: a tick or a bid due meanwhile is not held.
        ctx.items.SoundPlaying = true;
        ctx.ports.soundQueue->play(
            path, LoopCnt, [&ctx] { return ctx.items.SoundPlaying; },
            [&ctx] { ctx.items.SoundPlaying = false; });
        return;
    }
    ctx.items.SoundPlaying = true;
    for (int i = 0; i < LoopCnt; ++i) {
        ctx.pump().processEvents();
        if (!ctx.items.SoundPlaying) break;
        ctx.sound().playBlocking(path);
    }
    ctx.items.SoundPlaying = false;
}

void Toggle_Sound_Click(Context& ctx) {
    const bool on = !soundSettingOn(ctx);
    // A setting that could not be saved stays as it was, and the status line keeps saying why.
    if (!writeSound(ctx, on)) return;
    if (on) {
        ctx.main.SoundIconImage = kSoundOnImage;
        ctx.MsgLab().setText(QStringLiteral("Sound is On...."));
        SoundEffects(ctx, QStringLiteral("AddItem"), 1);
    } else {
        ctx.main.SoundIconImage = kSoundOffImage;
        ctx.MsgLab().setText(QStringLiteral("Sound is Off...."));
    }
}

int SoundIconAtStartup(Context& ctx) {
    // As the toggle reads it: a picture saying on while nothing plays would be wrong.
    ctx.main.SoundIconImage = soundSettingOn(ctx) ? kSoundOnImage : kSoundOffImage;
    return ctx.main.SoundIconImage;
}

namespace General {

void SetOnTop(Context& ctx, WindowHandle window, int mode) {
    ctx.window().setOnTop(window, mode);
}

void Pause(Context& ctx, qint32 seconds) {
    // A wait of no time still lets pending events run once, and never waits without end.
    if (seconds <= 0) {
        ctx.pump().processEvents();
        return;
    }
    ctx.pump().pauseMs(qint64(seconds) * 1000);
}

} // namespace General
