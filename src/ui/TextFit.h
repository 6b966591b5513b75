#pragma once

class QWidget;

// The forms keep the original's positions and sizes in twips, drawn for a narrower face than
// the desktop's default. Where a control's text does not fit its box, its font gives way.
namespace TextFit {

// The smallest face a text is shrunk to.
inline constexpr double kMinPoints = 6.0;

// Whether the text of a label, check box, option, button or frame caption fits its box (true
// for other widgets and for labels showing a picture).
bool fits(const QWidget* w);
// Shrinks the widget's font by quarter points until its text fits, down to kMinPoints.
void fit(QWidget* w);
// fit() for the form and every control on it.
void fitAll(QWidget* form);

} // namespace TextFit
