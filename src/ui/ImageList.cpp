/*
 * Paints the numbered pictures with QPainter calls. Picture checks its arguments, makes a
 * transparent pixmap, scales the painter so that the 32-unit canvas fills it, and passes it to
 * draw, which picks the shapes by number. The shape helpers work on that same painter and leave
 * their last pen and brush set in it, so code that draws after a helper sets its own first. Icon
 * calls Picture once for each size it offers. Nothing is kept between calls.
 */
#include "ui/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace {

// Every picture is drawn on a 32 x 32 canvas, scaled to the size asked for.
constexpr qreal kCanvas = 32;

// Angles are in degrees from three o'clock, and a positive span runs counter-clockwise. drawArc
// wants sixteenths of a degree, hence the factor 16. The flat cap ends the line exactly where the
// head begins.
void arrowArc(QPainter& p, const QRectF& box, qreal startDeg, qreal spanDeg, const QColor& color) {
    QPen pen(color, 2.6, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
    // The head at the arc's end, pointing along it.
    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    const QPointF c = box.center();
    const qreal rx = box.width() / 2, ry = box.height() / 2;
    // The sine is subtracted because y grows downwards on the canvas. For the globe's first arrow
    // the arc ends at 90 + 100 = 190 degrees, which puts this point near (3.2, 18.3), left of the
    // centre and a little below it.
    const QPointF tip(c.x() + rx * qCos(end), c.y() - ry * qSin(end));
    const qreal dir = spanDeg > 0 ? 1 : -1;
    // The direction of travel at the arc's end, one unit long; a negative span turns it round, so
    // the head still points forward.
    const QPointF tangent(-qSin(end) * dir, -qCos(end) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    QPolygonF head;
    // The base is 7 units wide and centred on the arc's end, and the point reaches 4 units past
    // it, so callers must leave a gap after each arc.
    head << tip + tangent * 4 << tip + normal * 3.5 << tip - normal * 3.5;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(head);
}

void disc(QPainter& p, const QColor& color) {
    // The gradient starts up and left of the disc's centre (16, 16), so the light seems to come
    // from there. The far rim is about 19.4 units away, beyond the radius of 18, and simply keeps
    // the last colour.
    QRadialGradient g(QPointF(12, 11), 18);
    g.setColorAt(0, color.lighter(150));
    g.setColorAt(1, color.darker(120));
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(3, 3, 26, 26));
}

void ball(QPainter& p, const QColor& color) {
    // The third argument is the focal point, where the white highlight sits, slightly further out
    // than the gradient's centre.
    QRadialGradient g(QPointF(12, 11), 17, QPointF(11, 10));
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.25, color.lighter(130));
    g.setColorAt(1, color.darker(170));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(5, 5, 22, 22));
}

void speaker(QPainter& p, const QColor& color, bool on) {
    QPolygonF body;
    body << QPointF(4, 12) << QPointF(10, 12) << QPointF(17, 5) << QPointF(17, 27) << QPointF(10, 20)
         << QPointF(4, 20);
    p.setPen(QPen(color.darker(170), 1.2));
    p.setBrush(color);
    p.drawPolygon(body);
    p.setBrush(Qt::NoBrush);
    if (on) {
        p.setPen(QPen(color.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
        // From -60 degrees over 120 degrees the arc runs to +60, so both waves bulge to the right,
        // away from the body.
        p.drawArc(QRectF(13, 10, 8, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(13, 6, 14, 20), -60 * 16, 120 * 16);
    } else {
        p.setPen(QPen(color.darker(130), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 11), QPointF(28, 21));
        p.drawLine(QPointF(28, 11), QPointF(20, 21));
    }
}

// Expects a painter already scaled to the canvas. Later shapes cover earlier ones, so the order
// inside a case matters. A number without a case draws nothing.
void draw(QPainter& p, int n) {
    switch (n) {
    case 1: { // money bag
        const QColor sack(196, 160, 90);
        p.setPen(QPen(sack.darker(170), 1.2));
        p.setBrush(sack);
        QPainterPath bag;
        bag.moveTo(12, 9);
        bag.cubicTo(2, 14, 2, 29, 16, 29);
        bag.cubicTo(30, 29, 30, 14, 20, 9);
        bag.closeSubpath();
        p.drawPath(bag);
        p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(21, 3), QPointF(19, 9), QPointF(13, 9)}));
        p.setPen(QPen(QColor(120, 70, 20), 2));
        p.drawLine(QPointF(11, 9), QPointF(21, 9));
        QFont f;
        // A pixel size counts in canvas units here and scales with the picture; a point size would
        // also depend on the screen's resolution.
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(30, 110, 30));
        p.drawText(QRectF(6, 12, 20, 16), Qt::AlignCenter, QStringLiteral("$"));
        break;
    }
    case 2: { // page with two refresh arrows
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(
            QPolygonF({QPointF(6, 2), QPointF(21, 2), QPointF(27, 8), QPointF(27, 30), QPointF(6, 30)}));
        p.drawPolyline(QPolygonF({QPointF(21, 2), QPointF(21, 8), QPointF(27, 8)}));
        const QColor green(20, 150, 40);
        // The arcs cover 100 to 250 and 280 to 430 (that is 70) degrees, which leaves two gaps of
        // 30 degrees for the heads.
        arrowArc(p, QRectF(10, 11, 13, 13), 100, 150, green);
        arrowArc(p, QRectF(10, 11, 13, 13), 280, 150, green);
        break;
    }
    case 3: { // globe with recycling arrows
        p.setPen(QPen(QColor(20, 60, 150), 1));
        p.setBrush(QColor(60, 130, 220));
        p.drawEllipse(QRectF(8, 8, 16, 16));
        p.setBrush(QColor(50, 170, 70));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(11, 11, 6, 5));
        p.drawEllipse(QRectF(16, 16, 5, 5));
        p.setPen(QPen(QColor(220, 235, 255), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(12, 8, 8, 16));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        const QColor green(20, 140, 40);
        // Three arcs of 100 degrees start 120 degrees apart, leaving 20 degrees for each head. At
        // radius 13 the heads reach in to 9.5 and so stay clear of the globe's radius of 8.
        arrowArc(p, QRectF(3, 3, 26, 26), 90, 100, green);
        arrowArc(p, QRectF(3, 3, 26, 26), 210, 100, green);
        arrowArc(p, QRectF(3, 3, 26, 26), 330, 100, green);
        break;
    }
    case 4: { // eye
        QPainterPath almond;
        almond.moveTo(2, 16);
        // A quadratic curve gets only halfway to its control point: the lids lie at y = 9 and y =
        // 23, just enough for the iris from 10 to 22.
        almond.quadTo(16, 2, 30, 16);
        almond.quadTo(16, 30, 2, 16);
        p.setPen(QPen(Qt::black, 1.4));
        p.setBrush(Qt::white);
        p.drawPath(almond);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 200));
        p.drawEllipse(QRectF(10, 10, 12, 12));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(13.5, 13.5, 5, 5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(17, 12, 2.5, 2.5));
        break;
    }
    case 5: { // house
        p.setPen(QPen(QColor(90, 60, 30), 1));
        p.setBrush(QColor(240, 225, 190));
        p.drawRect(QRectF(7, 15, 18, 14));
        p.setBrush(QColor(180, 40, 30));
        // Drawn after the wall, so that the roof's lower edge at y = 16 covers the wall's top at y
        // = 15.
        p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(16, 4), QPointF(29, 16)}));
        p.setBrush(QColor(120, 70, 30));
        p.drawRect(QRectF(14, 20, 5, 9));
        p.setBrush(QColor(150, 200, 240));
        p.drawRect(QRectF(9, 18, 4, 4));
        p.drawRect(QRectF(20, 18, 4, 4));
        break;
    }
    case 6: { // binoculars
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(50, 50, 55));
        p.drawRect(QRectF(6, 6, 7, 10));
        p.drawRect(QRectF(19, 6, 7, 10));
        p.drawRect(QRectF(12, 10, 8, 5));
        p.drawEllipse(QRectF(2, 14, 13, 13));
        p.drawEllipse(QRectF(17, 14, 13, 13));
        p.setBrush(QColor(110, 170, 230));
        p.drawEllipse(QRectF(5, 17, 7, 7));
        p.drawEllipse(QRectF(20, 17, 7, 7));
        break;
    }
    case 7: // blue disc with a white plus
        disc(p, QColor(30, 90, 210));
        // Must follow disc, which leaves its own thin rim pen in the painter.
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(16, 9), QPointF(16, 23));
        p.drawLine(QPointF(9, 16), QPointF(23, 16));
        break;
    case 8: // red disc with a white cross
        disc(p, QColor(210, 30, 30));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
    case 9: { // clock face
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Qt::black, 1.2));
        for (int h = 0; h < 12; ++h) {
            const qreal a = qDegreesToRadians(h * 30.0);
            // Sine for x and minus cosine for y put hour 0 at the top and go clockwise: h = 3
            // gives a mark from (26, 16) to (28, 16).
            p.drawLine(QPointF(16 + 10 * qSin(a), 16 - 10 * qCos(a)),
                       QPointF(16 + 12 * qSin(a), 16 - 12 * qCos(a)));
        }
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(16, 8));
        p.drawLine(QPointF(16, 16), QPointF(22, 18));
        break;
    }
    case 10: { // computer
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(QColor(200, 200, 195));
        p.drawRect(QRectF(3, 3, 26, 19));
        p.setBrush(QColor(40, 90, 180));
        p.drawRect(QRectF(6, 6, 20, 13));
        p.setBrush(QColor(200, 200, 195));
        p.drawRect(QRectF(13, 22, 6, 3));
        p.drawRect(QRectF(6, 25, 20, 4));
        break;
    }
    case 11:
        ball(p, QColor(220, 20, 20));
        break;
    case 12:
        ball(p, QColor(20, 180, 40));
        break;
    case 13:
        ball(p, QColor(235, 215, 0));
        break;
    case 14:
        ball(p, QColor(0, 200, 220));
        break;
    case 15:
        speaker(p, QColor(40, 180, 60), true);
        break;
    case 16:
        speaker(p, QColor(210, 40, 40), false);
        break;
    default:
        break;
    }
}

} // namespace

namespace ImageList {

QPixmap Picture(int number, int sizePx) {
    if (number < 1 || number > kCount || sizePx <= 0) return {};
    QPixmap pm(sizePx, sizePx);
    // A new pixmap's contents are undefined until filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // kCanvas is a qreal, so the division keeps its fraction: 16 pixels give a scale of 0.5, where
    // whole numbers would give 0.
    p.scale(sizePx / kCanvas, sizePx / kCanvas);
    draw(p, number);
    return pm;
}

QIcon Icon(int number) {
    QIcon icon;
    // Each size is painted from the shapes, not resampled. For a number out of range the pixmaps
    // are null and the icon stays empty.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(Picture(number, size));
    return icon;
}

} // namespace ImageList
