/*
 * Draws the common icons as vector shapes on a 24 x 24 grid with a 2 px round pen in the caller's
 * colour. Each icon is painted into a transparent pixmap at the requested size and device pixel
 * ratio. Some icons cut parts out with clear composition: a gap around the slash of the disabled
 * icons, and a check mark or exclamation mark punched through a filled disc. commonIcon bundles
 * pixmaps for the normal, active and disabled modes, with the disabled one faded.
 */
#include "qr_widgets/common/common_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The slash across a "disabled" icon, with a cleared gap around it so it reads as a
// break in the lines it crosses. The pen is the icon's.
void drawStrike(QPainter &p)
{
    p.save();
    // Clear mode erases what is already drawn, so the icon's lines must be drawn before this.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // A 4.5 px band against the 2 px slash leaves 1.25 px of gap on each side.
    p.setPen(QPen(Qt::transparent, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
    p.restore();
    // Back to the icon's pen after restore, the slash itself along the cleared band.
    p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
}

// Every icon is drawn on a 24 x 24 grid.
void drawIcon(QPainter &p, CommonIcon icon, const QColor &color)
{
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case CommonIcon::ArrowCircleDown: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16));
        p.drawPolyline(QPolygonF({QPointF(8.5, 12.5), QPointF(12, 16), QPointF(15.5, 12.5)}));
        break;
    }
    case CommonIcon::VerticalDots: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Three filled dots, no outline.
        for (double y : {5.5, 12.0, 18.5})
            p.drawEllipse(QPointF(12, y), 2.1, 2.1);
        break;
    }
    case CommonIcon::Restore: {
        // A circular arrow around clock hands.
        QPainterPath arc;
        arc.arcMoveTo(QRectF(4, 4, 16, 16), 200);
        // Starts at 200 degrees and sweeps 310 degrees clockwise (negative sweep), leaving a gap
        // for the arrowhead.
        arc.arcTo(QRectF(4, 4, 16, 16), 200, -310);
        p.drawPath(arc);
        const QPointF start = arc.pointAtPercent(0);
        // Arrowhead at the arc's start point.
        p.drawPolyline(QPolygonF({start + QPointF(-3, -1.5), start, start + QPointF(1.5, -3.2)}));
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12.5), QPointF(15, 14.5)}));
        break;
    }
    case CommonIcon::Calendar: {
        p.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 7));
        p.drawLine(QPointF(15.5, 3.5), QPointF(15.5, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Two rows of three filled dots below the header line.
        for (double y : {13.2, 16.8})
            for (double x : {8.0, 12.0, 16.0})
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
        break;
    }
    case CommonIcon::FolderOpen: {
        QPainterPath back;
        back.moveTo(3, 18);
        back.lineTo(3, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8);
        back.lineTo(19, 8);
        back.lineTo(19, 10.5);
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(3, 18.5);
        front.lineTo(6.5, 10.5);
        front.lineTo(21.5, 10.5);
        front.lineTo(18, 18.5);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case CommonIcon::Link:
    case CommonIcon::LinkOff: {
        // Two chain links with a bar between them.
        p.drawRoundedRect(QRectF(2.5, 8, 9, 8), 4, 4);
        p.drawRoundedRect(QRectF(12.5, 8, 9, 8), 4, 4);
        if (icon == CommonIcon::Link) {
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
        } else {
            drawStrike(p);
        }
        break;
    }
    case CommonIcon::BluetoothDisabled: {
        p.drawPolyline(QPolygonF({QPointF(7, 7.5), QPointF(17, 16.5), QPointF(12, 21), QPointF(12, 3), QPointF(17, 7.5),
                                  QPointF(7, 16.5)}));
        drawStrike(p);
        break;
    }
    case CommonIcon::CheckCircle:
    case CommonIcon::Error: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // From here on, drawing erases: the mark becomes a transparent cut-out in the disc.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::transparent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (icon == CommonIcon::CheckCircle) {
            p.drawPolyline(QPolygonF({QPointF(7.2, 12.3), QPointF(10.6, 15.6), QPointF(16.8, 8.8)}));
        } else {
            p.drawLine(QPointF(12, 6.8), QPointF(12, 13));
            p.setPen(Qt::NoPen);
            // In clear mode the brush colour does not matter; the dot of the exclamation mark is
            // erased.
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(12, 16.8), 1.5, 1.5);
        }
        break;
    }
    case CommonIcon::ExpandMore:
        p.drawPolyline(QPolygonF({QPointF(6.5, 9.5), QPointF(12, 15), QPointF(17.5, 9.5)}));
        break;
    case CommonIcon::ExpandLess:
        p.drawPolyline(QPolygonF({QPointF(6.5, 14.5), QPointF(12, 9), QPointF(17.5, 14.5)}));
        break;
    case CommonIcon::Check:
        // A thicker 2.6 px pen for the check drawn on the check box.
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    }
}

} // namespace

QPixmap commonIconPixmap(CommonIcon icon, const QColor &color, int size, double devicePixelRatio)
{
    // Physical size is size times the ratio, e.g. 16 at 2.0 gives 32 x 32; with the ratio set it
    // is still 16 x 16 logical.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the logical size, e.g. 16/24 scales a 24-unit icon down to 16.
    p.scale(size / 24.0, size / 24.0);
    drawIcon(p, icon, color);
    return pixmap;
}

QIcon commonIcon(CommonIcon icon, const QColor &color, int size)
{
    QIcon result;
    result.addPixmap(commonIconPixmap(icon, color, size), QIcon::Normal);
    result.addPixmap(commonIconPixmap(icon, color, size), QIcon::Active);
    QColor faded(color);
    faded.setAlphaF(0.38);
    // The disabled mode uses the same colour at 38% alpha.
    result.addPixmap(commonIconPixmap(icon, faded, size), QIcon::Disabled);
    return result;
}
