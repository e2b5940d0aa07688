/*
 * Makes the program's line-drawn icons from painting functions that draw on a 24 by 24 canvas.
 * drawn() paints at once, at ratios 1 and 2, into a QIcon made of pixmaps. drawnWhenShown() wraps
 * the function in DrawnIconEngine, which paints each size and mode when first asked for and keeps
 * the result. The menu, lock and app-bar drawings share helpers that set the pen and brush and cut
 * inner lines out of filled shapes. followPalette() reruns a callback when a widget's palette or
 * style changes.
 */
#include "shared/icons.h"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <tuple>

namespace icons {

// paint runs before this returns, so callers may capture by reference.
QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(24 * scale, 24 * scale);
        // The ratio is set before the painter opens, so the painter works in logical units at both
        // sizes: the 48 px pixmap at ratio 2 is still a 24 unit canvas.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

namespace {

class PaletteFollower : public QObject {
public:
    // Parented to the widget, so it is deleted with it; each call adds another follower, and every
    // update runs.
    PaletteFollower(QWidget *widget, std::function<void()> update) : QObject(widget), m_update(std::move(update))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            m_update();
        // The base filter returns false, so the widget still gets the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_update;
};

// Draws its picture at the size (in device pixels) and in the mode asked for, when it is
// first asked for, and keeps it; a mode other than Normal gets the style's variant of
// the Normal picture, as icons made of pixmaps do.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(std::function<void(QPainter &)> paint) : m_paint(std::move(paint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 16 by 16 rect on a painter whose device has ratio 2 asks for a 32 by 32 picture; with
        // no device the ratio is 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Callers of pixmap() get a picture at ratio 1 of exactly `size`.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the picture is for a screen of `scale` device pixels a pixel.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // A null pixmap for an empty size, and nothing is cached.
        if (size.isEmpty())
            return QPixmap();
        // The key is size, mode and ratio; the state is ignored, so On and Off share one picture.
        // Entries are kept for every combination asked for and never removed.
        for (const Drawn &drawn : std::as_const(m_drawn)) {
            if (drawn.size == size && drawn.mode == mode && drawn.picture.devicePixelRatio() == scale)
                return drawn.picture;
        }
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // Maps the 24 unit canvas onto the request: for 48 by 48 the factor is 2 each way, and
            // a non-square size stretches the drawing.
            painter.scale(size.width() / 24.0, size.height() / 24.0);
            m_paint(painter);
        }
        // Other modes start from the Normal drawing and take the style's variant of it, made with
        // the current application palette.
        if (mode != QIcon::Normal) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        // The ratio is set only after painting, so the drawing above used device pixels with the
        // explicit scale.
        picture.setDevicePixelRatio(scale);
        m_drawn.append({size, mode, picture});
        return picture;
    }

    // Only the painting function is copied; the clone starts with no pictures.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_paint); }

private:
    struct Drawn {
        QSize size;
        QIcon::Mode mode;
        QPixmap picture;
    };
    std::function<void(QPainter &)> m_paint;
    QList<Drawn> m_drawn;
};

} // namespace

QIcon drawnWhenShown(std::function<void(QPainter &)> paint)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(paint)));
}

QIcon menu(const QColor &color)
{
    // drawn() calls the lambda before returning, so capturing `color` by reference is enough.
    return drawn([&](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Three bars across x 4 to 20 at y 7, 12 and 17.
        for (int y : {7, 12, 17})
            p.drawLine(QPointF(4, y), QPointF(20, y));
    });
}

QIcon language(const QColor &color)
{
    return drawn([&](QPainter &p) {
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF globe(3, 3, 18, 18);
        p.drawEllipse(globe);
        // The narrow ellipse is the meridian, the two lines the equator and axis, and the curves
        // below the parallels.
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        QPainterPath upper;
        upper.moveTo(5, 7.5);
        upper.quadTo(12, 9.5, 19, 7.5);
        QPainterPath lower;
        lower.moveTo(5, 16.5);
        lower.quadTo(12, 14.5, 19, 16.5);
        p.drawPath(upper);
        p.drawPath(lower);
    });
}

void followPalette(QWidget *widget, std::function<void()> update)
{
    // Owned by the widget, so it lasts until the widget is destroyed.
    new PaletteFollower(widget, std::move(update));
}

} // namespace icons

// The menu page and app-bar icons: simple line drawings on the 24 px canvas; the
// selected variant of a drawer icon is filled.
#include "app_menu/menu_pages.h"

namespace icons {

namespace {

// A filled variant fills the shape with the pen's colour; otherwise only the outline is drawn.
void strokeStyle(QPainter &p, const QColor &color, bool filled)
{
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
}

// Eight teeth, one every 45 degrees, from radius 6.5 to 9.5. save and restore keep each rotation
// from adding to the next.
void gear(QPainter &p, const QColor &color, bool filled)
{
    strokeStyle(p, color, false);
    const QPointF c(12, 12);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, -6.5), QPointF(0, -9.5));
        p.restore();
    }
    strokeStyle(p, color, filled);
    p.drawEllipse(c, 6.5, 6.5);
    p.setBrush(Qt::NoBrush);
    // The Clear mode erases whatever the ellipse covers to transparency, so the black brush only
    // marks the area; SourceOver is restored so later strokes blend again.
    if (filled) {
        p.setPen(QPen(Qt::transparent));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::black);
        p.drawEllipse(c, 2.5, 2.5);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.drawEllipse(c, 2.5, 2.5);
    }
}

void roundBox(QPainter &p, const QRectF &r, const QColor &color, bool filled)
{
    strokeStyle(p, color, filled);
    p.drawRoundedRect(r, 2.5, 2.5);
}

// Lines inside a filled shape are drawn in the background (cut out).
void innerPen(QPainter &p, const QColor &color, bool filled)
{
    // Under Clear every stroke erases, so inner lines show the background through a filled shape.
    // endInner must follow, or all later drawing erases too.
    if (filled) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setBrush(Qt::NoBrush);
}

void endInner(QPainter &p)
{
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The selected variant is shown by a thicker stroke, 2.6 instead of 1.8, not by a fill. The two
// links overlap between x 11.5 and 12.5.
void linkShape(QPainter &p, const QColor &color, bool filled)
{
    strokeStyle(p, color, false);
    p.setPen(QPen(color, filled ? 2.6 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
    p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
}

} // namespace

// The lambda copies page, colour and selection, since the engine paints later, after this function
// has returned.
QIcon menuPage(MenuPageEnum page, const QColor &color, bool selected)
{
    // A drawer entry shows one of its two icons and at one size only: each is drawn when
    // the list first paints it.
    return drawnWhenShown([page, color, selected](QPainter &p) {
        switch (page) {
        case MenuPageEnum::connect:
            linkShape(p, color, selected);
            break;
        case MenuPageEnum::actuals:
            roundBox(p, QRectF(3, 4, 18, 16), color, selected);
            innerPen(p, color, selected);
            for (double y : {9.0, 12.5, 16.0}) {
                p.drawPoint(QPointF(7, y));
                p.drawLine(QPointF(10, y), QPointF(17, y));
            }
            endInner(p);
            break;
        case MenuPageEnum::history:
            strokeStyle(p, color, selected);
            p.drawEllipse(QPointF(13, 12), 8, 8);
            innerPen(p, color, selected);
            p.drawLine(QPointF(13, 7.5), QPointF(13, 12));
            p.drawLine(QPointF(13, 12), QPointF(16, 14.5));
            endInner(p);
            strokeStyle(p, color, false);
            // Drawn after endInner in outline style, so this motion line beside the dial is never
            // cut out.
            p.drawLine(QPointF(2, 12), QPointF(5, 12));
            break;
        case MenuPageEnum::analysis:
            roundBox(p, QRectF(3, 3, 18, 18), color, selected);
            innerPen(p, color, selected);
            p.drawLine(QPointF(8, 16), QPointF(8, 12));
            p.drawLine(QPointF(12, 16), QPointF(12, 8));
            p.drawLine(QPointF(16, 16), QPointF(16, 11));
            endInner(p);
            break;
        case MenuPageEnum::config:
            // The config icon ignores `selected`: its knobs are always filled and its rails never
            // are.
            strokeStyle(p, color, false);
            for (double y : {6.0, 12.0, 18.0})
                p.drawLine(QPointF(3, y), QPointF(21, y));
            strokeStyle(p, color, true);
            p.drawEllipse(QPointF(8, 6), 2.2, 2.2);
            p.drawEllipse(QPointF(16, 12), 2.2, 2.2);
            p.drawEllipse(QPointF(10, 18), 2.2, 2.2);
            break;
        case MenuPageEnum::update:
            roundBox(p, QRectF(6, 2.5, 12, 19), color, selected);
            innerPen(p, color, selected);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 15));
            p.drawLine(QPointF(9, 12), QPointF(12, 15));
            p.drawLine(QPointF(15, 12), QPointF(12, 15));
            endInner(p);
            break;
        // The four factory-related pages share one building outline.
        case MenuPageEnum::normcurveWriter:
        case MenuPageEnum::registerTool:
        case MenuPageEnum::factoryForms:
        case MenuPageEnum::factory: {
            strokeStyle(p, color, selected);
            QPainterPath path;
            path.moveTo(3, 21);
            path.lineTo(3, 10);
            path.lineTo(8, 13);
            path.lineTo(8, 10);
            path.lineTo(13, 13);
            path.lineTo(13, 4);
            path.lineTo(17, 4);
            path.lineTo(17, 4);
            path.lineTo(21, 4);
            path.lineTo(21, 21);
            path.closeSubpath();
            p.drawPath(path);
            innerPen(p, color, selected);
            p.drawLine(QPointF(7, 17), QPointF(9, 17));
            p.drawLine(QPointF(12, 17), QPointF(14, 17));
            endInner(p);
            break;
        }
        // Settings and the password manager share the gear.
        case MenuPageEnum::settings:
        case MenuPageEnum::passwordManager:
            gear(p, color, selected);
            break;
        case MenuPageEnum::about:
            strokeStyle(p, color, selected);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            innerPen(p, color, selected);
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            p.drawPoint(QPointF(12, 7.5));
            endInner(p);
            break;
        case MenuPageEnum::support: {
            strokeStyle(p, color, selected);
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 3, 18, 14), 4, 4);
            bubble.moveTo(8, 17);
            bubble.lineTo(8, 21.5);
            bubble.lineTo(13, 17);
            // simplified() merges the tail into the box, so the outline has no seam where they
            // join.
            p.drawPath(bubble.simplified());
            innerPen(p, color, selected);
            QPainterPath mark;
            mark.moveTo(9.8, 8.2);
            mark.cubicTo(10, 5.8, 14.2, 5.8, 14.2, 8.2);
            mark.cubicTo(14.2, 10, 12, 10, 12, 11.6);
            p.drawPath(mark);
            p.drawPoint(QPointF(12, 14));
            endInner(p);
            break;
        }
        }
    });
}

void paintLock(QPainter &p, const QColor &color)
{
    strokeStyle(p, color, false);
    // Angles are in sixteenths of a degree: 0 to 180 * 16 is the upper half, the lock's shackle.
    p.drawArc(QRectF(7.5, 3.5, 9, 11), 0, 180 * 16);
    p.drawLine(QPointF(7.5, 9), QPointF(7.5, 11));
    p.drawLine(QPointF(16.5, 9), QPointF(16.5, 11));
    roundBox(p, QRectF(5, 11, 14, 10), color, false);
    p.drawLine(QPointF(12, 14.5), QPointF(12, 17.5));
}

QIcon lock(const QColor &color)
{
    return drawn([&](QPainter &p) { paintLock(p, color); });
}

QPixmap lockPixmap(const QColor &color, int size, qreal devicePixelRatio)
{
    // `size` is in logical pixels: size 16 at ratio 2 gives a 32 by 32 pixmap, drawn at a scale of
    // 32 / 24.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size * devicePixelRatio / 24.0, size * devicePixelRatio / 24.0);
    paintLock(painter, color);
    painter.end();
    // Set only after painting, so the painting above used the explicit scale.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon appBar(AppBarIcon kind, const QColor &color)
{
    // drawn() runs the lambda before returning, so `kind` and `color` can be captured by
    // reference.
    return drawn([&](QPainter &p) {
        strokeStyle(p, color, false);
        switch (kind) {
        case AppBarIcon::update:
            // The arc runs from 30 to 330 degrees, leaving a gap at the right; its upper end meets
            // the arrowhead drawn at (19.5, 8.5).
            p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
            p.drawLine(QPointF(12, 7.5), QPointF(12, 15));
            p.drawLine(QPointF(9, 12), QPointF(12, 15));
            p.drawLine(QPointF(15, 12), QPointF(12, 15));
            p.drawLine(QPointF(19.5, 4), QPointF(19.5, 8.5));
            p.drawLine(QPointF(19.5, 8.5), QPointF(15, 8.5));
            break;
        case AppBarIcon::jumpToSection:
            // The middle line stops at x 14, ahead of the arrowhead that spans x 17 to 20.
            for (double y : {6.0, 12.0, 18.0})
                p.drawLine(QPointF(3, y), QPointF(y == 12.0 ? 14 : 17, y));
            p.drawLine(QPointF(17, 9), QPointF(20, 12));
            p.drawLine(QPointF(20, 12), QPointF(17, 15));
            break;
        case AppBarIcon::expand:
            p.drawLine(QPointF(7, 9), QPointF(12, 4));
            p.drawLine(QPointF(12, 4), QPointF(17, 9));
            p.drawLine(QPointF(7, 15), QPointF(12, 20));
            p.drawLine(QPointF(12, 20), QPointF(17, 15));
            break;
        case AppBarIcon::collapse:
            p.drawLine(QPointF(7, 4), QPointF(12, 9));
            p.drawLine(QPointF(12, 9), QPointF(17, 4));
            p.drawLine(QPointF(7, 20), QPointF(12, 15));
            p.drawLine(QPointF(12, 15), QPointF(17, 20));
            p.drawLine(QPointF(4, 12), QPointF(20, 12));
            break;
        case AppBarIcon::chartSettings:
            gear(p, color, false);
            break;
        case AppBarIcon::fullscreen:
            // Each corner carries its inward direction: (20, 4) with dx -1 and dy 1 draws lines to
            // (15, 4) and (20, 9).
            for (const auto &[corner, dx, dy] : {std::tuple{QPointF(4, 4), 1, 1}, std::tuple{QPointF(20, 4), -1, 1},
                                                 std::tuple{QPointF(4, 20), 1, -1}, std::tuple{QPointF(20, 20), -1, -1}}) {
                p.drawLine(corner, corner + QPointF(5 * dx, 0));
                p.drawLine(corner, corner + QPointF(0, 5 * dy));
            }
            break;
        }
    });
}

} // namespace icons
