/*
 * Turns a command away with a status-line text while the event pump is engaged.
 */
#include "Waits.h"

#include "BusyText.h"
#include "Context.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"

bool RefuseWhileWaiting(Context& ctx) {
    if (!ctx.pump().engaged()) return false;
    ctx.MsgLab().setText(BusyText::downloadInProgress());
    return true;
}
