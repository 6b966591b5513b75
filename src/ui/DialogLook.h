#pragma once

#include "WindowLayout.h"

#include <QAnyStringView>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <array>
#include <cstddef>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialogs share of the original's look: fixed places in twips, bold 8.25-point texts,
// plain-text labels, no close box.
namespace DialogLook {

constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}
inline QRect twips(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}
inline void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left, top, width, height));
}

// Fixed size, no close, minimise or maximise button, the dialog's bold font.
void setUp(QWidget* dialog, int widthTwips, int heightTwips);
// A label that shows its text as plain text, never as rich text.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, const char* name = nullptr);
// A push button that never takes Enter as the default button.
QPushButton* button(QWidget* parent, const QString& text, const QRect& geometry, const char* name);
QGroupBox* frame(QWidget* parent, const QString& title, const QRect& geometry, const char* name = nullptr);
// A named control of any kind, placed in twips.
template <typename W>
W* control(QWidget* parent, QAnyStringView name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(name);
    place(w, left, top, width, height);
    return w;
}
void setBold(QWidget* w, bool bold);
// Centres the window on its screen.
void centreOnScreen(QWidget* window);
// A Windows colour value (0x00BBGGRR) as a style-sheet colour.
QString cssColor(quint32 winColor);

// Setters that leave a control alone when it already shows the value, so no signal fires.
void setText(QLineEdit* box, const QString& text);
void setChecked(QAbstractButton* b, bool on);
// Radio buttons of one frame: the chosen one, or none at all.
void choose(QRadioButton* const* buttons, std::size_t count, int index);
template <std::size_t N> void choose(const std::array<QRadioButton*, N>& buttons, int index) {
    choose(buttons.data(), N, index);
}

} // namespace DialogLook
