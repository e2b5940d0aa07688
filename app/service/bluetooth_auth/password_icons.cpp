/*
 * Paints the line icons of the password pages with QPainter. Each public function hands
 * icons::drawn a lambda that strokes the shape in the given colour, and every stroke uses the same
 * round-capped pen from line(). Shared shapes (the eye, the box with its arrow, the bin) are
 * helpers, so variants such as eyeOff and sweep add only a few strokes on top.
 */
#include "service/bluetooth_auth/password_icons.h"

#include "shared/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace password_icons {

namespace {

// Round caps and joins soften line ends and polyline corners. The width 1.8 is in the painter's
// units.
QPen line(const QColor &color) { return QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Two quadratic curves from (2,12) to (22,12), bowed up through control point (12,2) and down
// through (12,22), form the almond outline. A circle of radius 3.2 at the centre is the pupil.
void drawEye(QPainter &p, const QColor &color)
{
    p.setPen(line(color));
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.moveTo(2, 12);
    outline.quadTo(12, 2, 22, 12);
    outline.quadTo(12, 22, 2, 12);
    p.drawPath(outline);
    p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
}

// A box with an arrow through its open top, pointing up (out) or down (in).
void drawTransfer(QPainter &p, const QColor &color, bool up)
{
    p.setPen(line(color));
    p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
    p.drawLine(QPointF(12, 3.5), QPointF(12, 15.5));
    // Pointing up, the tip is at 3.5 and the wings at 8, so the head sits at the top. Pointing
    // down, the tip is at 15.5 and the wings at 11, so the head points into the box, whose walls
    // start at 15.
    const double tip = up ? 3.5 : 15.5;
    const double wing = up ? 8 : 11;
    p.drawPolyline(QPolygonF({QPointF(7.5, wing), QPointF(12, tip), QPointF(16.5, wing)}));
}

// dx shifts every point to the right, which lets the sweep icon move the bin away from its dust
// lines.
void drawBin(QPainter &p, const QColor &color, double dx)
{
    p.setPen(line(color));
    p.drawLine(QPointF(4 + dx, 6.5), QPointF(20 + dx, 6.5));
    p.drawPolyline(QPolygonF({QPointF(9.5 + dx, 6.5), QPointF(9.5 + dx, 3.5), QPointF(14.5 + dx, 3.5),
                              QPointF(14.5 + dx, 6.5)}));
    p.drawPolyline(QPolygonF({QPointF(6 + dx, 6.5), QPointF(7 + dx, 20.5), QPointF(17 + dx, 20.5),
                              QPointF(18 + dx, 6.5)}));
    p.drawLine(QPointF(10 + dx, 10), QPointF(10 + dx, 17));
    p.drawLine(QPointF(14 + dx, 10), QPointF(14 + dx, 17));
}

} // namespace

QIcon eye(const QColor &color)
{
    return icons::drawn([&](QPainter &p) { drawEye(p, color); });
}

QIcon eyeOff(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        drawEye(p, color);
        // The diagonal slash from (4,4) to (20,20) turns the eye into its hide form.
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}

QIcon pencil(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(line(color));
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                                 QPointF(8.5, 19)}));
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
    });
}

QIcon bin(const QColor &color)
{
    return icons::drawn([&](QPainter &p) { drawBin(p, color, 0); });
}

QIcon sweep(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        // The bin is shifted by 5 and drawn at 80 %, so its x runs from (4+5)×0.8 = 7.2 to
        // (20+5)×0.8 = 20. resetTransform then returns to unit scale for the strokes on the left.
        p.scale(0.8, 0.8);
        drawBin(p, color, 5);
        p.resetTransform();
        p.setPen(line(color));
        for (double y : {7.0, 11.0, 15.0})
            p.drawLine(QPointF(1.5, y), QPointF(y == 11.0 ? 5.5 : 4.5, y));
    });
}

QIcon upload(const QColor &color)
{
    return icons::drawn([&](QPainter &p) { drawTransfer(p, color, true); });
}

QIcon download(const QColor &color)
{
    return icons::drawn([&](QPainter &p) { drawTransfer(p, color, false); });
}

QIcon back(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(line(color));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)}));
    });
}

} // namespace password_icons
