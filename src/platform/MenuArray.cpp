/*
 * Holds the menu's entries and emits changed() after each successful edit; the signal carries no
 * index, so a listener must read the entries again.
 */
#include "platform/MenuArray.h"

MenuArray::MenuArray(QObject* parent) : QObject(parent), entries_(1) {}

bool MenuArray::create(int index) {
    if (index != count()) return false;
    entries_.append(Entry{});
    Q_EMIT changed();
    return true;
}

void MenuArray::removeAfterFirst() {
    if (count() == 1) return;
    // Entry 0 keeps its caption and check mark.
    entries_.resize(1);
    Q_EMIT changed();
}

bool MenuArray::setCaption(int index, const QString& caption) {
    if (!exists(index)) return false;
    entries_[index].caption = caption;
    Q_EMIT changed();
    return true;
}

bool MenuArray::setChecked(int index, bool checked) {
    if (!exists(index)) return false;
    entries_[index].checked = checked;
    Q_EMIT changed();
    return true;
}
