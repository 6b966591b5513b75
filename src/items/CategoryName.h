#pragma once

#include <QString>

struct Context;

// The current category's name and the caption naming it: apart from Categories.h, as the menus
// stand on the grid that shows the category.

// "Tessaly Quillon II  -  User: <CurrentUser>  -  Category: <name>".
QString CategoryCaption(const Context& ctx, const QString& name);
// The caption of entry CurCategory of MnuSubSelectAucCat; empty when there is none.
QString CurrentCategoryName(const Context& ctx);
