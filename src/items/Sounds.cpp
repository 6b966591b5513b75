/*
 * Plays the program's sounds and keeps the sound option in step with its icon. The option itself
 * lives in the settings store and is read afresh whenever it is needed; the icon value in ctx.main
 * only follows it. Playing does not look at the option, so whoever calls SoundEffects has to
 * decide that first. Two small helpers in General hand window order and timed waits to the
 * platform ports.
 */
#include "items/Sounds.h"

#include "Context.h"
#include "platform/EventPump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusLine.h"

namespace {

const QString kApp = QStringLiteral("TQRev12");
const QString kOptions = QStringLiteral("Options");
const QString kSound = QStringLiteral("Sound");

// A flag as the settings store keeps it: a number, 0 off and any other on, or True/False.
// Anything else reads as off.
bool flagOn(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double n = t.toDouble(&ok);
    // "-1" and "0.5" are on, "0.0" is off; "yes" or an empty text fails the conversion and is off.
    return ok && n != 0;
}

bool soundSettingOn(const Context& ctx) {
    return flagOn(ctx.store().value(kApp, kOptions, kSound).value_or(QStringLiteral("0")));
}

} // namespace

// SoundPlaying is both the mark of a running sound and the way to stop it. Events are pumped
// before each round, so a handler that clears the flag ends the loop before the next play. With
// LoopCnt 0 or less nothing is played.
void SoundEffects(Context& ctx, const QString& SndFn, int LoopCnt) {
    const QString path = ctx.paths.soundsDir() + '/' + SndFn + QStringLiteral(".wav");
    ctx.items.SoundPlaying = true;
    for (int i = 0; i < LoopCnt; ++i) {
        ctx.pump().processEvents();
        if (!ctx.items.SoundPlaying) break;
        ctx.sound().playBlocking(path);
    }
    ctx.items.SoundPlaying = false;
}

void Toggle_Sound_Click(Context& ctx) {
    if (!soundSettingOn(ctx)) {
        ctx.store().setValue(kApp, kOptions, kSound, QStringLiteral("1"));
        ctx.main.SoundIconImage = kSoundOnImage;
        ctx.MsgLab().setText(QStringLiteral("Sound is On...."));
        SoundEffects(ctx, QStringLiteral("AddItem"), 1);
    } else {
        ctx.store().setValue(kApp, kOptions, kSound, QStringLiteral("0"));
        ctx.main.SoundIconImage = kSoundOffImage;
        ctx.MsgLab().setText(QStringLiteral("Sound is Off...."));
    }
}

int SoundIconAtStartup(Context& ctx) {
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
    // Widened before multiplying: from 2,147,484 seconds on, the milliseconds no longer fit 32
    // bits.
    ctx.pump().pauseMs(qint64(seconds) * 1000);
}

} // namespace General
