#include "shared/icons.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace icons {

QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(24 * scale, 24 * scale);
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
    PaletteFollower(QWidget *widget, std::function<void()> update) : QObject(widget), m_update(std::move(update))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            m_update();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_update;
};

} // namespace

QIcon menu(const QColor &color)
{
    return drawn([&](QPainter &p) {
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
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
    new PaletteFollower(widget, std::move(update));
}

} // namespace icons
