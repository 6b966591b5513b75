#pragma once

#include <QString>
#include <QStringList>

struct Context;

// The login gate's controls. The window shows them and writes the user's changes into them
// before it calls a handler.
struct LoginState {
    QStringList UserListbox; // sorted
    int UserListIndex = -1;
    QString UsersPassBox;
    // Timer1: closes the gate shortly after a user without a login password was chosen.
    bool Timer1Enabled = false;
    // The gate is to close.
    bool Closed = false;
};

namespace Login {
inline constexpr int kTimer1Ms = 10;
// "Tessaly Quillon II Login".
QString Caption();
// Fills the list and selects CurrentUser (exact case), which raises the list's Click.
void Form_Load(Context& ctx, LoginState& st);
void Form_Activate(Context& ctx, LoginState& st, quintptr hwnd);
void UserListbox_Click(Context& ctx, LoginState& st);
void LoginCmd_Click(Context& ctx, LoginState& st);
// Closes the gate and ends the program: start-up stops before the main window is shown.
void ExitCmd_Click(Context& ctx, LoginState& st);
void Timer1_Timer(Context& ctx, LoginState& st);
} // namespace Login
