/*
 * Lays out the tiles of one parameter group's view model in a grid whose column count follows the
 * widget's width. The constructor makes one tile per entry, in entry order, so tile i always
 * stands for entry i. The view model's per-entry notices refresh one tile in place, and its
 * visibility notices force a fresh layout. relayout runs on construction, on each resize and on
 * each visibility change, and it puts only the visible tiles into the grid.
 */
#include "pages/config_params/dynamic_param_group_view.h"

#include <algorithm>

#include "pages/config_params/param_tiles.h"

#include "param_config/dynamic_param_view_model.h"

#include <QGridLayout>
#include <QResizeEvent>

DynamicParamGroupView::DynamicParamGroupView(std::shared_ptr<DynamicParamViewModel> vm, QWidget *parent)
    : QWidget(parent), m_vm(std::move(vm))
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(4, 4, 4, 4);
    m_grid->setHorizontalSpacing(20);
    m_grid->setVerticalSpacing(20);
    // Tiles are appended in entry order so that the index a notice carries can address m_tiles
    // directly.
    for (int i = 0; i < m_vm->count(); ++i)
        m_tiles << makeParamTile(m_vm, i, this);
    connect(m_vm.get(), &DynamicParamViewModel::paramChanged, this, [this](int index) {
        if (index >= 0 && index < m_tiles.size())
            m_tiles[index]->refresh();
    });
    connect(m_vm.get(), &DynamicParamViewModel::visibilityChanged, this, [this] {
        // Zeroing the remembered column count makes the early return in relayout fail, so the
        // visible tiles are placed again even at an unchanged width.
        m_columns = 0;
        relayout();
    });
    // The grid takes the width it is given and chooses its columns by it: two columns'
    // minimum width must not keep a narrowed window from reaching one column.
    m_grid->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    relayout();
}

DynamicParamGroupView::~DynamicParamGroupView()
{
    m_vm->dispose();
}

ParamTile *DynamicParamGroupView::tile(const QString &id) const
{
    const int index = m_vm->indexOf(id);
    // An unknown id gives a negative index. QList::value also gives nullptr for an index past the
    // list.
    return index < 0 ? nullptr : m_tiles.value(index);
}

int DynamicParamGroupView::columnsFor(int width, int tileCount)
{
    const int columns = width > 1100 ? 3 : width > 600 ? 2 : 1;
    // The clamp keeps the result at least 1 even with no tiles, so relayout never divides by zero.
    // For example, width 1200 with 2 tiles gives min(3, 2) = 2.
    return std::max(1, std::min(columns, tileCount));
}

void DynamicParamGroupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DynamicParamGroupView::relayout()
{
    int shown = 0;
    for (int i = 0; i < m_tiles.size(); ++i)
        shown += m_vm->param(i).visible ? 1 : 0;
    const int columns = columnsFor(width(), shown);
    // Hidden tiles are never in the grid, so an unchanged grid count together with unchanged
    // columns means there is nothing to move.
    if (columns == m_columns && m_grid->count() == shown)
        return;
    m_columns = columns;
    for (ParamTile *tile : m_tiles)
        m_grid->removeWidget(tile);
    // All three possible columns are reset, so a column left over from a wider layout keeps no
    // stretch and reserves no space.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    int slot = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        ParamTile *tile = m_tiles[i];
        const bool visible = m_vm->param(i).visible;
        tile->setVisible(visible);
        if (!visible)
            continue;
        // Visible tiles fill the grid row by row. With 2 columns, slot 3 goes to row 1, column 1.
        m_grid->addWidget(tile, slot / columns, slot % columns, Qt::AlignTop);
        ++slot;
    }
}
