#pragma once

struct Context;

// File > Connect and File > Hangup, and the on-line test.
void MnuSubConnect_Click(Context& ctx);
void MnuSubHangup_Click(Context& ctx);

namespace General {
// Non-zero when the machine has an Internet connection; 0 without the dial-up layer.
int IsOnline(Context& ctx);
} // namespace General

namespace Connection {
// The default connection without asking (type 0): true when on line afterwards. Refused while
// another dial runs. code, when given: 0 or the dial's code.
bool InternetAutodial(Context& ctx, int* code = nullptr);
// Plays the connect macro, with the main window hidden around it when it is visible.
void PlayConnectMacro(Context& ctx);
// Enables File > Connect and Hangup unless the type is 2 (DSL or cable).
void SyncConnectMenus(Context& ctx);
} // namespace Connection
