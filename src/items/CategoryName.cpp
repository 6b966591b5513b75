/*
 * Builds the window caption from user and category, and reads the current category's name from the
 * Select menu.
 */
#include "items/CategoryName.h"

#include "Context.h"

QString CategoryCaption(const Context& ctx, const QString& name) {
    return QStringLiteral("Tessaly Quillon II") + QStringLiteral("  -  User: ") + ctx.settings.CurrentUser +
           QStringLiteral("  -  Category: ") + name;
}

QString CurrentCategoryName(const Context& ctx) {
    return ctx.main.MnuSubSelectAucCat.caption(ctx.items.CurCategory);
}
