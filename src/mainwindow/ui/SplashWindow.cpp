/*
 * Draws the frameless form shown at the start and used again as the About box. The constructor
 * lays out a framed banner and two centred text lines once, converting twips to pixels through
 * px(), and titlePicture() paints the banner with a font that titleFont() fits to it. A key press,
 * a click or the program's own call all end in ExitSplash(), which hides the form and signals, but
 * keeps the object for another showing.
 */
#include "mainwindow/ui/SplashWindow.h"

#include "ProgramInfo.h"
#include "ui/ImageList.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

SplashWindow::SplashWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(kProgramTitle);
    setFixedSize(px(kWidthTwips), px(kHeightTwips));
    setMouseTracking(true);

    titleFrame_ = new QFrame(this);
    titleFrame_->setFrameShape(QFrame::Box);
    titleFrame_->setFrameShadow(QFrame::Sunken);
    titleFrame_->setGeometry(px(180), px(105), px(6195), px(4050));

    programTitle_ = new QLabel(titleFrame_);
    programTitle_->setGeometry(px(315), px(225), px(5505), px(1140));
    programTitle_->setPixmap(titlePicture(programTitle_->size()));

    QFont font = this->font();
    font.setBold(true);
    const int y[2] = {px(1665), px(2355)};
    const QString texts[2] = {QStringLiteral("Version ") + kProgramVersion,
                              QStringLiteral("Watches your auctions and bids in their last seconds")};
    for (int i = 0; i < 2; ++i) {
        labels_[i] = new QLabel(texts[i], titleFrame_);
        labels_[i]->setTextFormat(Qt::PlainText);
        labels_[i]->setFont(font);
        labels_[i]->setAlignment(Qt::AlignCenter);
        // The label must have its final width before CenterLabel() reads it; the move sets only
        // the height, which CenterLabel() keeps.
        labels_[i]->adjustSize();
        labels_[i]->move(0, y[i]);
        CenterLabel(labels_[i]);
    }
    // Clicks anywhere on the form reach the form itself.
    for (QWidget* w : {static_cast<QWidget*>(titleFrame_), static_cast<QWidget*>(programTitle_),
                       static_cast<QWidget*>(labels_[0]), static_cast<QWidget*>(labels_[1])})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
}

// Twips per pixel are 1440 / dpi, so at 96 dpi px(180) is 180 / 15 = 12. A dpi of zero or less
// falls back to 15.
int SplashWindow::px(int twips) const {
    const int dpi = logicalDpiX();
    return qRound(twips / (dpi > 0 ? 1440.0 / dpi : 15.0));
}

QLabel* SplashWindow::SplashLab(int index) const {
    return index == 0 || index == 1 ? labels_[index] : nullptr;
}

void SplashWindow::CenterLabel(QLabel* label) {
    if (!label) return;
    label->move((titleFrame_->width() - label->width()) / 2, label->y());
}

void SplashWindow::centerOnScreen() {
    const QScreen* s = screen();
    if (!s) return;
    const QRect area = s->geometry();
    // The screen's own left and top count: on a screen starting at x 1920 and 1920 wide, a form
    // 400 wide goes to 1920 + 960 - 200 = 2680.
    move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
}

void SplashWindow::ExitSplash() {
    hide();
    Q_EMIT exitSplash();
}

void SplashWindow::mousePressEvent(QMouseEvent*) {
    ExitSplash();
}

void SplashWindow::keyPressEvent(QKeyEvent*) {
    ExitSplash();
}

void SplashWindow::mouseMoveEvent(QMouseEvent*) {
    setCursor(Qt::ArrowCursor);
}

QFont SplashWindow::titleFont(int width, int height) {
    // A third of the banner's height, smaller where the desktop's face is too wide for the title.
    QFont f;
    f.setBold(true);
    // Stops at the first size that fits; if none does, the font stays at 6 pixels and the title is
    // wider than its room.
    for (int pixels = qMax(10, height / 3); pixels >= 6; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetrics(f).horizontalAdvance(kProgramTitle) <= width) break;
    }
    return f;
}

QPixmap SplashWindow::titlePicture(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(20, 50, 120));
    g.setColorAt(1, QColor(60, 130, 200));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 8, 8);
    const int side = size.height() - 12;
    p.drawPixmap(6, 6, ImageList::Picture(1, side));
    p.drawPixmap(size.width() - side - 6, 6, ImageList::Picture(9, side));
    // For a 367 by 76 banner, side is 64: the pictures cover 6 to 70 and 297 to 361, and the text
    // gets 72 to 295, two pixels clear of each.
    const QRect text(side + 8, 0, size.width() - 2 * side - 16, size.height());
    p.setFont(titleFont(text.width(), size.height()));
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, kProgramTitle);
    return pm;
}
