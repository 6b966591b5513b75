#pragma once

class QAbstractButton;
class QWidget;
struct Context;

// Esc in a window that has a Cancel, Close or Exit acts as that button, as the desktop's dialogs do.
// While an automatic dial-up runs, Esc cancels the dial instead, as in the main window, and the
// window stays open.
namespace EscapeKey {

// Esc without modifiers that reaches the window (no control of it took the key) presses cancel,
// while cancel is shown and enabled.
void makeCancel(Context& ctx, QWidget* window, QAbstractButton* cancel);

} // namespace EscapeKey
