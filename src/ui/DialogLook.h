#pragma once

#include <QRect>
#include <QString>
#include <QtGlobal>

class QLabel;
class QWidget;

// What the two bid dialogs share of the original's look: twips at 15 per pixel, bold
// 8.25-point texts, plain-text labels, no close box.
namespace DialogLook {

inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}
inline QRect twips(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

// Fixed size, no close, minimise or maximise button, the dialog's bold font.
void setUp(QWidget* dialog, int widthTwips, int heightTwips);
// A label that shows its text as plain text, never as rich text.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, const char* name = nullptr);
// Centres the window on its screen.
void centreOnScreen(QWidget* window);
// A Windows colour value (0x00BBGGRR) as a style-sheet colour.
QString cssColor(quint32 winColor);

} // namespace DialogLook
