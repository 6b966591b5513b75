#pragma once

class QAbstractButton;
class QDialog;
struct Context;

// Esc in a dialog that has a Cancel or a Close acts as that button, as the desktop's dialogs do.
// While an automatic dial-up runs, Esc cancels the dial instead, as in the main window, and the
// dialog stays open.
namespace EscapeKey {

// Esc without modifiers that reaches the dialog (no control of it took the key) presses cancel.
void makeCancel(Context& ctx, QDialog* dialog, QAbstractButton* cancel);

} // namespace EscapeKey
