#pragma once

#include <QString>

struct Context;

// The one-second housekeeping tick, in this order: the first-run hand-off, the start-up tasks
// on the first tick with a connection, the remaining-time and clock labels, the automatic-update
// countdown, the clipboard's Auto Add, the paste into an open comment, the end-of-auction alarms
// and the flashing of an alarmed row.
void DisplayTime_Timer(Context& ctx);

namespace DisplayTime {

// Creates the tick's timer (1000 ms, running) on the pump.
void openTimer(Context& ctx);

// The countdown label for v seconds: "hh:mm" (the colon blinking through ColonBlink, which it
// flips) from one hour up, else "mm:ss".
QString CountdownText(qint32 v, bool& ColonBlink);

// The first run of digits in the text; characters before it are skipped.
QString FirstDigitRun(const QString& text);

// Starts the read of the published version; its answer is taken when it arrives, so the window
// and the bids go on meanwhile. Nothing when there is no update server or a read is running.
void StartVersionCheck(Context& ctx);
// The version answer: the stored VerChk, then the alert and its follow-up.
void ApplyVersionAnswer(Context& ctx);

} // namespace DisplayTime
