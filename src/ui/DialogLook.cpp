#include "ui/DialogLook.h"

#include "ui/WindowsColor.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace DialogLook {

void setUp(QWidget* dialog, int widthTwips, int heightTwips) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(px(widthTwips), px(heightTwips));
    QFont f = dialog->font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), f.family()});
    f.setPointSizeF(8.25);
    f.setBold(true);
    dialog->setFont(f);
}

QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, const char* name) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setGeometry(geometry);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QString cssColor(quint32 winColor) {
    return toQColor(winColor).name();
}

} // namespace DialogLook
