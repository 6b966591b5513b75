#pragma once

struct Context;

// The scheduler tick's automatic dial-up step: warns during the 15 seconds before an auto-dial
// item's connect moment, connects ConnectMinutes before its end by the connection type, and
// arms the automatic hang-up HangupMinutes after it. True: the tick ends here.
bool DialPass(Context& ctx);
