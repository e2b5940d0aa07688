/*
 * Draws the Support page's line icons with QPainter through icons::drawn, each in the colour it is
 * given and with the same round pen. The shapes share one coordinate space, centred near (12, 12),
 * like the dashed frame from 3.5 to 20.5. Filled parts set the brush to the colour and reset it to
 * none for the outlines after them.
 */
#include "pages/support/support_icons.h"

#include "shared/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace support_icons {

namespace {

// Round caps and joins make line ends and corners round; the default width is 1.8, and the arrows,
// the lens and the marks use 2.
QPen linePen(const QColor &color, double width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void dashedFrame(QPainter &p, const QColor &color)
{
    QPen pen = linePen(color, 1.6);
    // Dash lengths count in pen widths: 2 on and 2 off at width 1.6 gives dashes and gaps of 3.2
    // units each.
    pen.setDashPattern({2, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
}

} // namespace

QIcon supportAgent(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so 0 to 180 × 16 draws the upper half of the
        // 16-unit circle as a headband from x 4 to x 20.
        p.drawArc(QRectF(4, 3, 16, 16), 0, 180 * 16);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(3, 11, 4, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(17, 11, 4, 6), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        QPainterPath mic;
        // A quadratic curve from the bottom of the right pad (19, 17) to (13, 21), bent by the
        // control point (19, 21); the dot at (12, 21) ends it.
        mic.moveTo(19, 17);
        mic.quadTo(19, 21, 13, 21);
        p.drawPath(mic);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 21), 1.3, 1.3);
    });
}

QIcon send(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color));
        p.setBrush(Qt::NoBrush);
        QPainterPath plane;
        // The plane's outline has its tip at (21, 12) and a notch at (5.5, 12); a line from the
        // notch to x 12 draws the fold.
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        plane.lineTo(5.5, 12);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(5.5, 12), QPointF(12, 12));
    });
}

QIcon file(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color));
        p.setBrush(Qt::NoBrush);
        QPainterPath page;
        // The page's top-right corner is cut from (14, 3) to (19, 8), and the polyline below draws
        // the folded corner.
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        // Three text lines at y 12, 15 and 18.
        for (double y : {12.0, 15.0, 18.0})
            p.drawLine(QPointF(9, y), QPointF(16, y));
    });
}

QIcon back(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color, 2));
        p.drawLine(QPointF(5, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    });
}

QIcon search(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color, 2));
        p.setBrush(Qt::NoBrush);
        // The lens is centred at (9.5, 9.5) with radius 5.5; the handle starts at (13.5, 13.5),
        // about 5.66 away from the centre, just outside the rim.
        p.drawEllipse(QRectF(4, 4, 11, 11));
        p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
    });
}

QIcon bin(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color));
        p.setBrush(Qt::NoBrush);
        // First the lid line, then the handle above it, the body narrowing towards the bottom, and
        // two slats.
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

QIcon share(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        p.setPen(linePen(color));
        p.drawLine(QPointF(7, 12), QPointF(17, 6));
        p.drawLine(QPointF(7, 12), QPointF(17, 18));
        p.setBrush(color);
        // The dots are drawn after the lines and filled, so they cover the line ends.
        p.drawEllipse(QPointF(6, 12), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 5.5), 2.6, 2.6);
        p.drawEllipse(QPointF(18, 18.5), 2.6, 2.6);
    });
}

QIcon selectAll(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        dashedFrame(p, color);
        p.setPen(linePen(color, 2));
        p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16.5, 9)}));
    });
}

QIcon deselect(const QColor &color)
{
    return icons::drawn([&](QPainter &p) {
        dashedFrame(p, color);
        p.setPen(linePen(color, 2));
        // The strike runs from (2, 2) to (22, 22), beyond both corners of the frame.
        p.drawLine(QPointF(2, 2), QPointF(22, 22));
    });
}

} // namespace support_icons
