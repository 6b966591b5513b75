/*
 * Builds and adjusts dialog controls so that they share one look. setUp prepares the window, the
 * factories return children owned by the given parent, and the setters at the end change a control
 * only where its state differs.
 */
#include "ui/DialogLook.h"

#include "ui/WindowsColor.h"

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

namespace DialogLook {

void setUp(QWidget* dialog, int widthTwips, int heightTwips) {
    // This replaces the window's flags and hides a window already shown, so call it before showing
    // the dialog.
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
    // Set before the text, so that text with tags in it is not taken as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setGeometry(geometry);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* button(QWidget* parent, const QString& text, const QRect& geometry, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default from the start and would take Enter on gaining focus.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(geometry);
    return b;
}

QGroupBox* frame(QWidget* parent, const QString& title, const QRect& geometry, const char* name) {
    auto* g = new QGroupBox(title, parent);
    if (name) g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(geometry);
    return g;
}

void setBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    // The frame includes the title bar, and move places the frame's corner, so the whole window is
    // centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QString cssColor(quint32 winColor) {
    return toQColor(winColor).name();
}

void setText(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}

void setChecked(QAbstractButton* b, bool on) {
    if (b->isChecked() != on) b->setChecked(on);
}

void choose(QRadioButton* const* buttons, std::size_t count, int index) {
    for (std::size_t i = 0; i < count; ++i) {
        QRadioButton* b = buttons[i];
        const bool want = int(i) == index;
        if (b->isChecked() == want) continue;
        // An auto-exclusive button that is checked refuses to be unchecked. Lifting that for a
        // moment lets an index of -1 clear them all.
        b->setAutoExclusive(false);
        b->setChecked(want);
        b->setAutoExclusive(true);
    }
}

} // namespace DialogLook
