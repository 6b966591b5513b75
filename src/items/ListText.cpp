/*
 * Tests typed text against what Windows-1252 can hold and gives category names in the form that
 * code page leaves them. Without a dialog port the text is still refused, just with no warning
 * box.
 */
#include "items/ListText.h"

#include "Context.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

namespace ListText {

bool RefuseUnkept(Context& ctx, const QString& text) {
    const QString unkept = Cp1252::unkept(text);
    if (unkept.isEmpty()) return false;
    if (ctx.ports.dialogs) {
        Dialogs::Message m;
        m.title = QStringLiteral("Text Not Saved");
        m.text = QStringLiteral("These characters cannot be kept in the item list: ") + unkept;
        m.icon = Dialogs::Icon::Warning;
        ctx.dialogs().message(m);
    }
    return true;
}

QString CategoryInList(const QString& name) {
    return Cp1252::kept(name);
}

} // namespace ListText
