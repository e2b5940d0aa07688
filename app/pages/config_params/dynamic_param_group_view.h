#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class DynamicParamViewModel;
class ParamTile;
class QGridLayout;

// `DynamicParamGroupView`: the tiles of one loaded parameter group in a grid: 3 columns
// above 1100 px of width, 2 above 600 px, else 1 (never more than there are tiles),
// 20 px apart with a 4 px margin. Entries their rules hide take no place. Each tile
// follows its entry of the view model in place.
class DynamicParamGroupView : public QWidget {
    Q_OBJECT
public:
    explicit DynamicParamGroupView(std::shared_ptr<DynamicParamViewModel> vm, QWidget *parent = nullptr);
    ~DynamicParamGroupView() override;

    DynamicParamViewModel &viewModel() const { return *m_vm; }
    std::shared_ptr<DynamicParamViewModel> sharedViewModel() const { return m_vm; }
    // The tiles in entry order (hidden entries included, not shown).
    const QList<ParamTile *> &tiles() const { return m_tiles; }
    ParamTile *tile(const QString &id) const;
    int columns() const { return m_columns; }

    // Columns for an available width.
    static int columnsFor(int width, int tileCount);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    std::shared_ptr<DynamicParamViewModel> m_vm;
    QList<ParamTile *> m_tiles;
    QGridLayout *m_grid;
    int m_columns = 0;
};
