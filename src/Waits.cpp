#include "Waits.h"

#include "Context.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"

bool RefuseWhileWaiting(Context& ctx) {
    if (!ctx.pump().engaged()) return false;
    ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
    return true;
}
