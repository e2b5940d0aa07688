/*
 * Shows name and value pairs as a framed grid whose column count and cell width follow the
 * enclosing window's width, not this widget's. The widget filters its own events and, through
 * followWindow, its window's: a Show or reparent attaches to the current window again, and each
 * window resize calls rebuild. rebuild recreates every row widget only when the column count or
 * cell width changed, or when forced. Each row holds fixed-width cells separated by equal
 * stretches, and the last row is padded with empty filler cells.
 */
#include "qr_widgets/qr_controls/device_info.h"

#include "qr_widgets/helpers/window_watch.h"

#include "qr_widgets/common/common_look.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QWidget *makeCell(const DeviceInfoEntry *entry, int width, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    // Filler cells, made for a null entry, keep the last row's cells aligned under the cells of
    // the full rows.
    cell->setObjectName(entry ? QStringLiteral("deviceInfoCell") : QStringLiteral("deviceInfoFiller"));
    cell->setFixedWidth(width);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (entry) {
        // Name and value in the medium body style; the value in the primary colour.
        auto *name = new ElidedLabel(entry->name, cell);
        name->setFont(sizedFont(cell->font(), 14.0));
        name->setObjectName(QStringLiteral("name"));
        auto *value = new ElidedLabel(entry->value, cell);
        value->setFont(sizedFont(cell->font(), 14.0));
        value->setColor(primaryColor(parent));
        value->setObjectName(QStringLiteral("value"));
        column->addWidget(name);
        column->addWidget(value);
    }
    column->addStretch(1);
    return cell;
}

} // namespace

DeviceInfo::DeviceInfo(const QList<DeviceInfoEntry> &entries, QWidget *parent) : QWidget(parent), m_entries(entries)
{
    m_rows = new QVBoxLayout(this);
    // 10 px outside the frame and 10 px inside it.
    m_rows->setContentsMargins(20, 20, 20, 20);
    m_rows->setSpacing(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    installEventFilter(this);
    attachWindow();
    rebuild(true);
}

int DeviceInfo::columnsForWindowWidth(int windowWidth)
{
    // A 599 px window gives 2 columns, 600 to 1000 px gives 3, and 1001 px and up gives 4.
    if (windowWidth < 600)
        return 2;
    if (windowWidth <= 1000)
        return 3;
    return 4;
}

int DeviceInfo::cellWidthForWindowWidth(int windowWidth)
{
    return windowWidth >= 400 ? 150 : 120;
}

int DeviceInfo::rowCount() const
{
    return static_cast<int>(m_rowWidgets.size());
}

QList<QWidget *> DeviceInfo::rowCells(int row) const
{
    QList<QWidget *> cells;
    if (row < 0 || row >= m_rowWidgets.size())
        return cells;
    for (QObject *child : m_rowWidgets[row]->children()) {
        if (auto *w = qobject_cast<QWidget *>(child))
            cells << w;
    }
    return cells;
}

QSize DeviceInfo::minimumSizeHint() const
{
    const QSize s = QWidget::minimumSizeHint();
    // Width 0 picks the 120 px cell, so the minimum is two narrow cells plus 20 px margins on each
    // side: 2*120+40 = 280.
    return QSize(2 * cellWidthForWindowWidth(0) + 40, s.height());
}

void DeviceInfo::setEntries(const QList<DeviceInfoEntry> &entries)
{
    m_entries = entries;
    rebuild(true);
}

void DeviceInfo::attachWindow()
{
    followWindow(this, m_window);
}

void DeviceInfo::rebuild(bool force)
{
    const int windowWidth = window()->width();
    const int columns = columnsForWindowWidth(windowWidth);
    const int cellWidth = cellWidthForWindowWidth(windowWidth);
    if (!force && columns == m_columns && cellWidth == m_cellWidth)
        return;
    m_columns = columns;
    m_cellWidth = cellWidth;
    // Deleting the old row widgets also takes them out of m_rows, so the layout then holds only
    // the new rows.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    // Five entries at 3 columns give rows starting at 0 and 3; the second row holds entries 3 and
    // 4 and one filler.
    for (qsizetype start = 0; start < m_entries.size(); start += columns) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Spread evenly: equal space before, between and after the cells.
        layout->addStretch(1);
        for (int c = 0; c < columns; ++c) {
            const qsizetype i = start + c;
            layout->addWidget(makeCell(i < m_entries.size() ? &m_entries[i] : nullptr, cellWidth, row), 0, Qt::AlignTop);
            layout->addStretch(1);
        }
        m_rows->addWidget(row);
        m_rowWidgets << row;
    }
    updateGeometry();
}

bool DeviceInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        attachWindow();
        rebuild(false);
    } else if (watched == m_window && watched != this && event->type() == QEvent::Resize) {
        rebuild(false);
    } else if (watched == this && m_window == this && event->type() == QEvent::Resize) {
        rebuild(false);
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceInfo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outlineColor(this), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(10.5, 10.5, -10.5, -10.5), 8, 8);
}

void DeviceInfo::changeEvent(QEvent *event)
{
    // Cells take the primary colour when they are made, so a palette change rebuilds them to pick
    // up the new colour.
    if (event->type() == QEvent::PaletteChange)
        rebuild(true);
    QWidget::changeEvent(event);
}
