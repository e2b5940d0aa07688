/*
 * Lays out a changing list of widgets as a grid whose height follows its width.
 * DeviceValuesGridLayout holds the layout items and picks one to three columns from the width
 * inside the outer inset. It both measures heights and places items through the one routine,
 * doLayout, which runs with or without applying geometry, so a height answered for a width comes
 * from the same arithmetic as placing at that width. DeviceValuesGrid owns that layout and swaps
 * whole cell lists through setCells, which reparents and shows the new widgets and deletes old
 * ones that are not reused. The column count of the most recent pass is cached for readers.
 */
#include "qr_widgets/qr_controls/device_values_grid.h"

#include <QWidgetItem>

#include <algorithm>
#include <cmath>

DeviceValuesGridLayout::DeviceValuesGridLayout(DeviceValuesGridOptions options, QWidget *parent)
    : QLayout(parent), m_options(options)
{
    // QLayout's own margins and spacing are zeroed because doLayout uses only the options' inset
    // and spacings; leaving them set would not change placement but would confuse anyone reading
    // contentsMargins().
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

DeviceValuesGridLayout::~DeviceValuesGridLayout()
{
    // The layout owns its QLayoutItem wrappers. Taking index 0 until takeAt returns null empties
    // the list and frees each wrapper; deleting a QWidgetItem leaves its widget alive.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// Both thresholds are strict. With the defaults, 750 px gives 1 column, 751 gives 2, 1200 gives 2
// and 1201 gives 3.
int DeviceValuesGridLayout::columnsForWidth(int availableWidth, const DeviceValuesGridOptions &options)
{
    if (availableWidth > options.threeColumnWidth)
        return 3;
    if (availableWidth > options.twoColumnWidth)
        return 2;
    return 1;
}

void DeviceValuesGridLayout::addItem(QLayoutItem *item)
{
    m_items << item;
    // Invalidating makes the parent widget recompute the geometry, so an added cell is placed on
    // the next layout pass.
    invalidate();
}

QLayoutItem *DeviceValuesGridLayout::itemAt(int index) const
{
    // An out-of-range index answers null, which is how QLayout's callers detect the end of the
    // item list.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *DeviceValuesGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int DeviceValuesGridLayout::visibleCount() const
{
    // An item whose widget is hidden reports itself empty, so a hidden cell takes no place and
    // leaves no gap.
    return int(std::count_if(m_items.begin(), m_items.end(), [](QLayoutItem *item) { return !item->isEmpty(); }));
}

QSize DeviceValuesGridLayout::sizeHint() const
{
    // As wide as one column of controls; the height follows the width given.
    const QSize min = minimumSize();
    // The width given to heightForWidth is at least 1 px, so a zero minimum still yields a real
    // measuring pass. For example, a 300 px minimum gives a hint of 300 × heightForWidth(300).
    return QSize(min.width(), heightForWidth(std::max(min.width(), 1)));
}

QSize DeviceValuesGridLayout::minimumSize() const
{
    if (visibleCount() == 0)
        return QSize(0, 0);
    int width = 0;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    // The height follows the width (heightForWidth); a minimum height taken at the
    // narrowest width would hold a wide page taller than its content.
    const QMargins &inset = m_options.outerInset;
    // The minimum width is the widest visible cell minimum plus the side insets. For example, 180
    // + 10 + 10 = 200 with the defaults.
    return QSize(width + inset.left() + inset.right(), 0);
}

int DeviceValuesGridLayout::heightForWidth(int width) const
{
    // A zero-height rect with apply false only measures; no item is moved.
    return doLayout(QRect(0, 0, width, 0), false);
}

void DeviceValuesGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The base class stores the rect (read back by geometry()) before the items are placed inside
    // it.
    doLayout(rect, true);
}

int DeviceValuesGridLayout::doLayout(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown << item;
    }
    if (shown.isEmpty())
        return 0;

    const QMargins &inset = m_options.outerInset;
    const QRect inner = rect.marginsRemoved(inset);
    // An inset wider than the rect would give a negative width. It is clamped to 0, which selects
    // one column.
    const int available = std::max(inner.width(), 0);
    const int columns = columnsForWidth(available, m_options);
    // The cache is written from measuring passes too, so columnCount reports the last width asked
    // about, which need not be the width currently shown.
    m_columns = columns;
    // An item's height is its height-for-width where it supports one, else its size-hint height,
    // and never below its minimum height.
    auto itemHeight = [](QLayoutItem *item, int width) {
        const int natural = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        return std::max(natural, item->minimumSize().height());
    };

    int y = inner.top();
    if (columns == 1) {
        for (QLayoutItem *item : shown) {
            const int h = itemHeight(item, available);
            if (apply)
                item->setGeometry(QRect(inner.left(), y, available, h));
            // In one column every item, the last included, is followed by the row gap, so the
            // height returned includes a trailing gap.
            y += h + m_options.mainAxisSpacing;
        }
    } else {
        // Worked example with the defaults at 1000 px available: 2 columns, 20 px of gaps,
        // cellWidth 490, and aspectHeight lround(490 / 6) = lround(81.67) = 82.
        const int gaps = (columns - 1) * m_options.crossAxisSpacing;
        const double cellWidth = double(available - gaps) / columns;
        const int aspectHeight = int(std::lround(cellWidth / m_options.cellAspectRatio));
        for (qsizetype start = 0; start < shown.size(); start += columns) {
            // Each row starts at the aspect height and grows to the tallest control in it, so
            // nothing is cut. The last row may hold fewer than `columns` items.
            int rowHeight = aspectHeight;
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, shown.size()); ++i)
                rowHeight = std::max(rowHeight, itemHeight(shown[i], int(cellWidth)));
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, shown.size()); ++i) {
                const int column = int(i - start);
                // Edges come from the unrounded column pitch, so rounding does not accumulate
                // across the row. At 1202 px with 3 columns, cellWidth is 387.33: column 0 spans
                // 0–387 and column 1 spans 407–795, so widths differ by at most 1 px.
                const int x0 = inner.left() + int(std::lround(column * (cellWidth + m_options.crossAxisSpacing)));
                const int x1 = inner.left() + int(std::lround(column * (cellWidth + m_options.crossAxisSpacing) + cellWidth));
                if (apply) {
                    // The control keeps its own height inside a taller cell, centred.
                    const int h = std::min(rowHeight, itemHeight(shown[i], x1 - x0));
                    shown[i]->setGeometry(QRect(x0, y + (rowHeight - h) / 2, x1 - x0, h));
                }
            }
            y += rowHeight;
            // In grid mode the gap goes only between rows, not after the last one, unlike the
            // one-column branch.
            if (start + columns < shown.size())
                y += m_options.mainAxisSpacing;
        }
    }
    // The result is the content height plus the top and bottom insets. For example, two grid rows
    // of 82 give 82 + 20 + 82 + 10 + 10 = 204.
    return y - inner.top() + inset.top() + inset.bottom();
}

DeviceValuesGrid::DeviceValuesGrid(DeviceValuesGridOptions options, QWidget *parent)
    : QWidget(parent), m_layout(new DeviceValuesGridLayout(options, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height-for-width flag makes parent layouts ask this widget's height for a given width
    // instead of using a fixed hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DeviceValuesGrid::setCells(const QList<QWidget *> &cells)
{
    // Old cells that reappear in the new list are kept; every other old cell is deleted with its
    // children.
    for (QWidget *old : std::as_const(m_cells)) {
        if (!cells.contains(old))
            delete old;
    }
    // Only the wrappers are freed here; the widgets are handled above and below.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    m_cells = cells;
    for (QWidget *cell : cells) {
        // Reparenting hides a widget in Qt, so each cell is shown again after being added.
        cell->setParent(this);
        m_layout->addWidget(cell);
        cell->show();
    }
    // Tells the parent layout that the grid's size hint has changed.
    updateGeometry();
}
