// The value grid's columns and cell geometry, and the value tile bound to its model.

#include "widget_test_window.h"

#include "qr_widgets/qr_controls/device_values_grid.h"
#include "qr_widgets/qr_controls/value_tile.h"

#include "test_support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A cell of a fixed natural height.
QWidget *cell(QWidget *parent, int height = 40)
{
    auto *w = new QLabel(QStringLiteral("cell"), parent);
    w->setFixedHeight(height);
    return w;
}

QList<QWidget *> cells(int n, int height = 40)
{
    QList<QWidget *> list;
    for (int i = 0; i < n; ++i)
        list << cell(nullptr, height);
    return list;
}

// Lays the grid out at an outer width (the inset of 10 is inside it) and answers
// the top-left corners of its cells.
QList<QPoint> layoutAt(DeviceValuesGrid &grid, int outerWidth)
{
    const int height = grid.layout()->heightForWidth(outerWidth);
    grid.resize(outerWidth, height);
    grid.layout()->setGeometry(QRect(0, 0, outerWidth, height));
    QList<QPoint> corners;
    for (QWidget *w : grid.cells())
        corners << w->geometry().topLeft();
    return corners;
}

SensorValueModelPtr flowModel()
{
    return std::make_shared<SensorValueModel>(
        QStringLiteral("Flow"), QStringLiteral("N2"),
        QList<AccessUnit>{{QStringLiteral("IdFlowM3h"), QStringLiteral("m³/h")},
                          {QStringLiteral("IdFlowM3min"), QStringLiteral("m³/min")},
                          {QStringLiteral("IdFlowLtrMin"), QStringLiteral("ltr/min")}},
        QStringLiteral("IdUnitFlow"), std::nullopt);
}

} // namespace

TEST(DeviceValuesGrid, ColumnsByTheWidthInsideTheInset)
{
    const DeviceValuesGridOptions options;
    struct Case {
        int width;
        int columns;
    } cases[] = {{0, 1}, {750, 1}, {751, 2}, {1200, 2}, {1201, 3}, {3000, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(DeviceValuesGridLayout::columnsForWidth(c.width, options), c.columns) << c.width;

    // The outer inset is not part of the available width.
    DeviceValuesGrid grid;
    grid.setCells(cells(3));
    layoutAt(grid, 770);
    EXPECT_EQ(grid.columnCount(), 1);
    layoutAt(grid, 771);
    EXPECT_EQ(grid.columnCount(), 2);
    layoutAt(grid, 1221);
    EXPECT_EQ(grid.columnCount(), 3);
}

TEST(DeviceValuesGrid, RowsFillInItemOrderWithTheSpacingAndAspectRatio)
{
    DeviceValuesGrid grid;
    grid.setCells(cells(10));

    // Two columns at an inner width of 1000: cells 490 wide, 490/6 = 82 high.
    QList<QPoint> corners = layoutAt(grid, 1020);
    ASSERT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.layout()->heightForWidth(1020), 10 + 5 * 82 + 4 * 20 + 10) << "five rows";
    EXPECT_EQ(grid.cells().at(0)->width(), 490);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(corners[i].x(), 10 + (i % 2) * 510) << i;
        // The 40 px control is centred in its 82 px cell.
        EXPECT_EQ(corners[i].y(), 10 + (i / 2) * 102 + 21) << i;
    }

    // Three columns at an inner width of 1300: four rows, the last with one cell.
    corners = layoutAt(grid, 1320);
    ASSERT_EQ(grid.columnCount(), 3);
    const int cellHeight = int(std::lround((1300 - 40) / 3.0 / 6));
    EXPECT_EQ(grid.layout()->heightForWidth(1320), 10 + 4 * cellHeight + 3 * 20 + 10);
    EXPECT_EQ(corners[9].x(), 10) << "the tenth cell starts the fourth row";
    EXPECT_GT(corners[9].y(), corners[8].y());
}

TEST(DeviceValuesGrid, SingleColumnTakesEachControlsHeightWithAGapBelowEach)
{
    DeviceValuesGrid grid;
    grid.setCells({cell(nullptr, 30), cell(nullptr, 50)});
    const QList<QPoint> corners = layoutAt(grid, 400);
    EXPECT_EQ(grid.columnCount(), 1);
    EXPECT_EQ(corners[0], QPoint(10, 10));
    EXPECT_EQ(corners[1], QPoint(10, 10 + 30 + 20));
    EXPECT_EQ(grid.cells().at(1)->width(), 380);
    EXPECT_EQ(grid.layout()->heightForWidth(400), 10 + 30 + 20 + 50 + 20 + 10);
}

TEST(DeviceValuesGrid, ACellNeverGetsLowerThanItsControlAndEmptyGridsTakeNoSpace)
{
    DeviceValuesGrid grid;
    // Three columns at an inner width of 1201: 387 / 6 = 64 would cut an 80 px control.
    grid.setCells(cells(3, 80));
    layoutAt(grid, 1221);
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.cells().at(0)->height(), 80);
    EXPECT_EQ(grid.layout()->heightForWidth(1221), 10 + 80 + 10);

    grid.setCells({});
    EXPECT_EQ(grid.layout()->heightForWidth(1221), 0);
    EXPECT_EQ(grid.layout()->minimumSize(), QSize(0, 0));

    // Replaced cells are deleted; hidden ones take no place.
    QPointer<QWidget> old = cell(nullptr);
    grid.setCells({old.data(), cell(nullptr)});
    grid.setCells({cell(nullptr), cell(nullptr)});
    EXPECT_TRUE(old.isNull());
    grid.cells().at(0)->hide();
    EXPECT_EQ(grid.layout()->heightForWidth(400), 10 + 40 + 20 + 10);
}

TEST(DeviceValuesGrid, SetItemsBuildsOneCellPerItemInOrder)
{
    DeviceValuesGrid grid;
    const QList<QString> items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    grid.setItems<QString>(items, [](QWidget *parent, const QString &item) -> QWidget * {
        return new QLabel(item, parent);
    });
    ASSERT_EQ(grid.cells().size(), 3);
    EXPECT_EQ(qobject_cast<QLabel *>(grid.cells().at(2))->text(), QStringLiteral("c"));
    EXPECT_EQ(grid.cells().at(0)->parentWidget(), &grid);
}

TEST(ValueTile, FollowsItsModelAndHandsAChosenUnitBack)
{
    TestWindow window;
    auto model = flowModel();
    model->setValue(QStringLiteral("1.00"));
    auto *tile = window.add(new ValueTile(model));
    window.show();
    EXPECT_EQ(tile->text(), QStringLiteral("1.00"));
    EXPECT_EQ(tile->shownUnit(), QStringLiteral("m³/h"));
    EXPECT_TRUE(tile->hasUnitMenu());
    EXPECT_EQ(tile->unitButton()->focusPolicy(), Qt::StrongFocus) << "the unit choice is reachable by keyboard";

    // A new value reaches the text after the current frame; the label stays.
    model->setValue(QStringLiteral("2.50"));
    ASSERT_TRUE(waitUntil([&] { return tile->text() == QStringLiteral("2.50"); }));

    // A unit chosen on the tile selects it in the model; the last value stays beside it.
    QSignalSpy changed(model.get(), &SensorValueModel::changed);
    tile->chooseUnit(2);
    EXPECT_EQ(model->selectedAccessUnitId(), 2);
    EXPECT_EQ(model->selectedAccessUnit().uid, QStringLiteral("IdFlowLtrMin"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tile->text(), QStringLiteral("2.50"));

    // A unit selected in the model (as the page's unit preselection does) shows on the tile.
    model->setSelectedAccessUnitId(1);
    ASSERT_TRUE(waitUntil([&] { return tile->shownUnit() == QStringLiteral("m³/min"); }));

    // A hidden model hides its tile.
    model->setVisible(false);
    EXPECT_TRUE(tile->isHidden());
}
