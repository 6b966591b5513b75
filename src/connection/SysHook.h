#pragma once

#include "MacroEvent.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

struct Context;
struct RecordedInput;

// The connect macro "Connect.mac": read and replayed as synthesised input.
namespace SysHook {
inline constexpr int kRecordBytes = 20;
inline constexpr char kMacroFile[] = "Connect.mac";

// The records a file's bytes hold: record 0 with the count, then at most as many events as
// the count says and the bytes hold whole; a negative count reads as 0.
QVector<MacroEvent> ParseMacro(const QByteArray& bytes);
QByteArray MacroBytes(const QVector<MacroEvent>& events);

// Reads "Connect.mac" of the program folder into MacroEvents; returns the number of events.
int LoadMacro(Context& ctx);
// Replays MacroEvents 1..N with the recorded pauses; an Esc of the user stops it. Nothing plays
// without an input player (no X server with XTest, or a Wayland session).
void PlayMacro(Context& ctx);
void ClearKeyStates(Context& ctx);

// Records the user's input into "Connect.mac" until Esc or a Super key; showWindows runs when the
// recording ends or cannot start (the caller hid its windows before).
void StartMacroRecord(Context& ctx, std::function<void()> showWindows);
// One event of the recorder: appended to MacroEvents, or, for a plain key-down of Esc or a
// Super key, the end of the recording. Events after the end are dropped.
void JournalRecordProc(Context& ctx, const RecordedInput& event);
// Stops the recorder and writes MacroEvents whole into "Connect.mac" (0600); an old file stays
// when the new one cannot be written. Does nothing when no recording runs.
void StopMacroRecord(Context& ctx);

// Half to the even neighbour, as the coordinate factors are taken.
qint64 RoundHalfEven(double value);
} // namespace SysHook
