/*
 * Shrinks the font of widgets whose text outgrows their box. fits measures the text in the
 * widget's current font against its current size, so the geometry must be set first. fit repeats
 * that test after each smaller font, and fitAll runs it over a whole form.
 */
#include "ui/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace TextFit {

namespace {

QString visibleText(QString text) {
    // "&&" shows one ampersand, a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The doubled ampersands are parked as \x01 by now, so only mnemonic marks go: "Save && E&xit"
    // ends as "Save & Exit".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

bool fits(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty()) return true;
        const QRect box = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap()) return l->heightForWidth(l->width()) <= l->height();
        const QString text = l->textFormat() == Qt::PlainText ? l->text() : visibleText(l->text());
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, l->fontMetrics().horizontalAdvance(line));
        return widest <= box.width();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        // The size hint counts the indicator and its spacing as well as the text.
        return b->text().isEmpty() || b->sizeHint().width() <= b->width();
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty()) return true;
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        return b->fontMetrics().horizontalAdvance(visibleText(b->text())) + margin <= b->width();
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return true;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.lineWidth = 1;
        const QRect label =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // right() is the last pixel inside the label, so it must stay below the width.
        return label.left() >= 0 && label.right() < g->width();
    }
    return true;
}

void fit(QWidget* w) {
    QFont f = w->font();
    // A font sized in pixels reports -1 here and is left alone.
    if (f.pointSizeF() <= 0) return;
    // The next size is checked before it is set: 8.25 points can take nine steps to 6.0, and the
    // loop ends there even if the text is still too wide.
    while (!fits(w) && f.pointSizeF() - 0.25 >= kMinPoints) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
        w->setFont(f);
    }
}

void fitAll(QWidget* form) {
    // Children without a font of their own inherit the form's, so it is settled before they are
    // measured.
    fit(form);
    for (QWidget* w : form->findChildren<QWidget*>())
        fit(w);
}

} // namespace TextFit
