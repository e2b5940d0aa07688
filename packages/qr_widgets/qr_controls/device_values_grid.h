#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>

// How DeviceValuesGrid lays out its cells. The defaults are those of the value tabs.
struct DeviceValuesGridOptions {
    QMargins outerInset{10, 10, 10, 10};
    int mainAxisSpacing = 20;   // between rows
    int crossAxisSpacing = 20;  // between columns
    double cellAspectRatio = 6; // cell width / cell height
    int twoColumnWidth = 750;   // two columns above this available width
    int threeColumnWidth = 1200; // three columns above this available width
};

// Lays out the cells of DeviceValuesGrid: one, two or three columns by the width
// inside the outer inset. In grid mode every cell is as wide as a column and as high
// as the aspect ratio gives (never lower than its control needs, so nothing is cut);
// in single-column mode each control takes its own height and is followed by the row
// gap. With no cells the layout takes no space at all.
class DeviceValuesGridLayout : public QLayout {
    Q_OBJECT
public:
    explicit DeviceValuesGridLayout(DeviceValuesGridOptions options, QWidget *parent = nullptr);
    ~DeviceValuesGridLayout() override;

    const DeviceValuesGridOptions &options() const { return m_options; }
    // 1, 2 or 3 for the width available inside the outer inset.
    static int columnsForWidth(int availableWidth, const DeviceValuesGridOptions &options);
    // The column count of the last layout pass.
    int columnCount() const { return m_columns; }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays out (when `apply`) and answers the height taken at `width`.
    int doLayout(const QRect &rect, bool apply) const;
    int visibleCount() const;

    DeviceValuesGridOptions m_options;
    QList<QLayoutItem *> m_items;
    mutable int m_columns = 1;
};

// `DeviceValuesGrid`: the responsive grid of value cells of the value tabs (and of
// parameter cells elsewhere). It keeps no state of its own: the owner hands it the
// cells, built by an item builder from its items, and hands it new ones when its
// list changes. The grid does not scroll; its owner's page does.
class DeviceValuesGrid : public QWidget {
    Q_OBJECT
public:
    explicit DeviceValuesGrid(DeviceValuesGridOptions options = {}, QWidget *parent = nullptr);

    // Replaces the cells by one control per item, in item order; `builder` makes the
    // control of one item (the grid becomes its parent).
    template<typename Item>
    void setItems(const QList<Item> &items, const std::function<QWidget *(QWidget *parent, const Item &)> &builder)
    {
        QList<QWidget *> cells;
        cells.reserve(items.size());
        for (const Item &item : items)
            cells << builder(this, item);
        setCells(cells);
    }
    // Replaces the cells (the previous ones are deleted) by these controls.
    void setCells(const QList<QWidget *> &cells);
    QList<QWidget *> cells() const { return m_cells; }

    int columnCount() const { return m_layout->columnCount(); }
    const DeviceValuesGridOptions &options() const { return m_layout->options(); }

private:
    DeviceValuesGridLayout *m_layout;
    QList<QWidget *> m_cells;
};
