#pragma once

#include "mainwindow/Minimize.h"

#include <QPoint>
#include <QSize>
#include <QString>

class QObject;
struct Context;

// The main window's start-up, shut-down, tray, key and status-bar logic. The window calls these
// from its events; everything it shows is read back from the context.
namespace Main {
// The start-up sequence, from the login gate to StartupPending.
void Form_Load(Context& ctx);
// Shut-down: "Program Ended", the log closed, the scheduler stopped, the tray icon removed, the
// program ended. Runs once; later calls do nothing.
void Form_Unload(Context& ctx);
// File > Exit, the tray's Exit and the window's close: the program ends, unless the last save
// of the item list failed; then the window asks once whether to try again, exit anyway or
// cancel, and the answer decides. True when the program is ending.
bool RequestExit(Context& ctx);
// The question's text.
QString UnsavedExitText(const Context& ctx);
// The desktop session ends: nobody answers a question, so a list whose last save failed is saved
// once more, and the outcome logged.
void SessionEnding(Context& ctx);
// SIGTERM or SIGHUP: the program ends as at the end of the session, the signal in the log.
void EndedBySignal(Context& ctx, const QString& signalName);

// Start-up texts.
QString PlatformText();
QString ConnectionText(const Context& ctx);
QString StartLineText(const Context& ctx);
// Toolbar button 4's tooltip for the manual update's scope (kept when the scope is unknown).
void SetUpdateAllToolTip(Context& ctx);
// Toolbar button 13's tooltip for the clock source.
void SetSetClockToolTip(Context& ctx);

// Tray: the tooltip with the item counts (cut to 127 characters).
QString TrayTooltipText(const Context& ctx);
// Where a window hidden at `hidden` comes back so that it lies on the screen: top and left
// within 0 .. screen - window, tested in that order.
QPoint RestorePlacement(const QPoint& hidden, const QSize& window, const QSize& screen);
enum class TrayClick { Left, Right, Other };
// A real activation of the tray icon: refreshes the tooltip; a left click hides or restores the
// window, a right click pops the tray menu up.
void TrayIcon_Activated(Context& ctx, TrayClick click);
// The window was minimised: with a tray host it is restored and hidden into the tray; without
// one it stays minimised.
void Form_Resize(Context& ctx, bool minimized);
// Shows the current counts in the tray tooltip when they changed since last shown.
void RefreshTrayTip(Context& ctx);

// Windows key codes of the table the key handler reads.
enum Key : int {
    KeyReturn = 13,
    KeyEscape = 27,
    KeySpace = 32,
    KeyDelete = 46,
    KeyF6 = 117,
    KeyF7 = 118,
    KeyF8 = 119,
    KeyF9 = 120,
    KeyF12 = 123
};
// shift: 1 Shift, 2 Ctrl, 4 Alt, added.
void Form_KeyDown(Context& ctx, int keyCode, int shift);
void Form_KeyUp(Context& ctx);
} // namespace Main

void MnuExit_Click(Context& ctx);
// The tray menu's Exit: the same shut-down as File > Exit, so the log gets its end line.
void MnuSysTrayExit_Click(Context& ctx);

// Switches the automatic update, or with a modifier held steps its period.
void MnuSubToggleUpdate_Click(Context& ctx);
// The longest automatic update period, in minutes.
inline constexpr int kMaxUpdateMinutes = 1440;
void MnuTitleKOT_Click(Context& ctx);
// The clock label's tooltip: today's long date, two blanks, the time zone's name.
void TimeIs_MouseMove(Context& ctx);
// The user has seen the latest error; then the next category, as ever.
void MsgLab_Click(Context& ctx);
// The status line's tooltip while it shows text (cut: only the text's start fits): the latest
// error kept, whole with its time, until the line is clicked; else the whole text when cut; else
// the line's own "Click to Change Categories".
QString MsgLabToolTip(const Context& ctx, const QString& text, bool cut);
void SoundIcon_Click(Context& ctx);
void TimeToUpdateLab_Click(Context& ctx);
// F12: nothing.
void DOSPEC(Context& ctx);

// View > "Operations Log" and "Clear Log", in the log box over the grid.
void MnuSubViewOpLog_Click(Context& ctx);
void MnuTitleClear_Click(Context& ctx);
