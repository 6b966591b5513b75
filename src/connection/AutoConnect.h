#pragma once

#include <QString>

struct Context;

// The dial-up machine that dials the chosen entry with retries (SyncAutoDial) and the countdown
// that hangs up a connection made automatically (HangupTimer).
void SyncAutoDial_Timer(Context& ctx);
void HangupTimer_Timer(Context& ctx);

namespace AutoConnect {
// Creates SyncAutoDial and HangupTimer on the pump, 1000 ms, both stopped.
void openTimers(Context& ctx);
// Starts a timer; nothing when it does not exist.
void startSyncAutoDial(Context& ctx);
void startHangupTimer(Context& ctx);
bool hangupTimerRunning(const Context& ctx);
// Esc: asks a running dial-up to cancel and stops a pending automatic hang-up.
void EscapePressed(Context& ctx);

// The dial settings as the machine uses them: a damaged store cannot give an endless redial.
int maxDialAttempts(const Context& ctx);
int retryDialSeconds(const Context& ctx);
int connectSeconds(const Context& ctx);
int hangupSeconds(const Context& ctx);

// The reason shown for a dial's code (the unknown text for codes not listed).
QString DialErrorReason(int code);
// Codes after which the run gives up at once.
bool IsFinalDialCode(int code);
} // namespace AutoConnect
