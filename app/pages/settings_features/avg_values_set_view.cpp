/*
 * Shows the minimum, maximum and average values of five quantities, either as a five-column table
 * or, below tableMinWidth, as a stack of captioned blocks; every refresh fills both sets of
 * fields. The average timespan is edited in a number field and written with Set. Set and the two
 * clear buttons start AvgValuesSetVm's writes detached, and each changed signal of the view model
 * reruns refresh.
 */
#include "pages/settings_features/avg_values_set_view.h"

#include "pages/settings_features/feature_layout.h"
#include "shared/app_scope.h"
#include "shared/texts.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/window_watch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Indexed by quantity number, so entry q labels AvgValuesSetVm's quantity q in the table, in the
// block heading and in the accessible names.
const char *const rowLabels[] = {"Flow", "Velocity", "Consumption", "Temperature", "Pressure"};
// Column 0 is the minimum, 1 the maximum and 2 the average, as cellValue reads them.
const char *const columnLabels[] = {"Min", "Max", "Average"};

// Which cells a quantity has: consumption only an average, pressure no average.
bool hasCell(int quantity, int column)
{
    if (quantity == AvgValuesSetVm::consumption)
        return column == 2;
    if (quantity == AvgValuesSetVm::pressure)
        return column != 2;
    return true;
}

QString fixed2(double value)
{
    // Two decimals, e.g. 3.14159 gives "3.14"; a NaN is written as "NaN".
    return std::isnan(value) ? QStringLiteral("NaN") : QString::number(value, 'f', 2);
}

double cellValue(const AvgValuesSetVm::Row &row, int column)
{
    return column == 0 ? row.min : column == 1 ? row.max : row.avg;
}

// A read-only, centred value field: without caption in the table, with it in a block. The
// field's look (applied again on every palette or state change) would make it editable and
// left-aligned, so it is kept read-only and centred after each.
class ValueField : public TextFieldCommon {
public:
    ValueField(const QString &caption, const QString &name, QWidget *parent) : TextFieldCommon(caption, {}, parent)
    {
        lineEdit()->setAccessibleName(name);
        keepReadOnly();
    }

protected:
    void applyLook() override
    {
        // The base look is applied first, so read-only mode and centring are set last and stay in
        // force.
        TextFieldCommon::applyLook();
        keepReadOnly();
    }

private:
    void keepReadOnly()
    {
        lineEdit()->setReadOnly(true);
        lineEdit()->setAlignment(Qt::AlignCenter);
    }
};

TextFieldCommon *makeCell(const QString &caption, const QString &name, QWidget *parent)
{
    return new ValueField(caption, name, parent);
}

} // namespace

AvgValuesSetView::AvgValuesSetView(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new AvgValuesSetVm(scope.communicationService(), this))
{
    setObjectName(QStringLiteral("AvgValuesSetView"));
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto *timespanRow = new QHBoxLayout;
    timespanRow->setSpacing(8);
    // The field shows "0" until the first refresh writes the view model's timespan; its range is
    // the view model's timespanRange.
    m_timespan = new TextFieldNum(QStringLiteral("Average Timespan"), QStringLiteral("0"), NumberInputType::intType);
    const auto [lowest, highest] = m_vm->timespanRange();
    m_timespan->setRange(lowest, highest);
    m_timespan->setAccessibleName(QStringLiteral("Average Timespan"));
    m_setTimespan = new ButtonFilledCommon(QStringLiteral("Set"), this);
    m_setTimespan->setAccessibleName(QStringLiteral("Set Average Timespan"));
    timespanRow->addWidget(m_timespan, 1);
    timespanRow->addWidget(new QLabel(QStringLiteral("min"), this));
    timespanRow->addWidget(m_setTimespan);
    column->addLayout(timespanRow);

    // The table: a header row and a row per quantity, five equal columns.
    m_table = new QWidget(this);
    auto *grid = new QGridLayout(m_table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(12);
    // Column 0 holds the quantity name, columns 1 to 3 the min, max and average cells, and column
    // 4 the unit. Row 0 holds the headers and row q+1 quantity q.
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 1);
    for (int c = 0; c < 3; ++c) {
        auto *header = new QLabel(QString::fromLatin1(columnLabels[c]), m_table);
        header->setAlignment(Qt::AlignCenter);
        grid->addWidget(header, 0, c + 1);
    }
    // The blocks: a bold heading per quantity and its values with their captions.
    m_blocks = new QWidget(this);
    auto *blocks = new QVBoxLayout(m_blocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    // Each quantity gets a table row and a block. Cells that hasCell rules out are never created,
    // so consumption, for example, has only an average field in both layouts.
    for (int q = 0; q < AvgValuesSetVm::quantityCount; ++q) {
        const QString label = QString::fromLatin1(rowLabels[q]);
        auto *name = new QLabel(label, m_table);
        grid->addWidget(name, q + 1, 0);
        m_tableUnits[q] = new QLabel(m_table);
        m_tableUnits[q]->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_tableUnits[q], q + 1, 4);
        m_blockRow[q] = new QWidget(m_blocks);
        auto *block = new QVBoxLayout(m_blockRow[q]);
        block->setContentsMargins(0, 0, 0, 0);
        m_blockHeadings[q] = new QLabel(m_blockRow[q]);
        QFont bold = m_blockHeadings[q]->font();
        bold.setBold(true);
        m_blockHeadings[q]->setFont(bold);
        block->addWidget(m_blockHeadings[q]);
        for (int c = 0; c < 3; ++c) {
            if (!hasCell(q, c))
                continue;
            // The table cell and the block cell share this name, e.g. "Pressure Max", so both
            // layouts carry the same accessible names.
            const QString cellName = label + QLatin1Char(' ') + QString::fromLatin1(columnLabels[c]);
            m_tableCells[q][c] = makeCell({}, cellName, m_table);
            grid->addWidget(m_tableCells[q][c], q + 1, c + 1);
            m_blockCells[q][c] = makeCell(QString::fromLatin1(columnLabels[c]), cellName, m_blockRow[q]);
            block->addWidget(m_blockCells[q][c]);
        }
        // Kept so that refresh can hide the pressure row's name along with its cells and unit.
        m_tableRow[q] = name;
        blocks->addWidget(m_blockRow[q]);
    }
    column->addWidget(m_table);
    column->addWidget(m_blocks);

    auto *buttonBox = new QWidget(this);
    m_buttons = new QGridLayout(buttonBox);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_clearMinMax = new ButtonFilledCommon(QStringLiteral("Clear Min/Max"), buttonBox);
    m_clearAv = new ButtonFilledCommon(QStringLiteral("Clear AV"), buttonBox);
    m_clearMinMax->setAccessibleName(QStringLiteral("Clear Min/Max"));
    m_clearAv->setAccessibleName(QStringLiteral("Clear AV"));
    column->addWidget(buttonBox);
    m_message = makeFeatureMessage(this);
    column->addWidget(m_message);

    // Each edit goes to the view model at once, narrowed to int; Set then asks the view model to
    // write it.
    connect(m_timespan, &NumberFieldBase::intChanged, m_vm, [this](qint64 minutes) { m_vm->setAvgTimespan(int(minutes)); });
    connect(m_setTimespan, &QPushButton::clicked, this, [this] {
        if (!m_timespan->acceptForSave())
            return;
        // Taking focus from the field lets refresh replace its text with the view model's value.
        // refresh skips that step while the field has focus and the timespan is dirty.
        setFocus();
        // The view model is passed as the coroutine lambda's parameter, not captured. Parameters
        // are copied into the coroutine frame, while captures live in the lambda object, which is
        // gone once the call returns at the first suspension.
        runDetached([](AvgValuesSetVm *vm) -> QCoro::Task<> { co_await vm->writeAvgTimespan(); }(m_vm));
    });
    connect(m_clearMinMax, &QPushButton::clicked, this,
            [this] { runDetached([](AvgValuesSetVm *vm) -> QCoro::Task<> { co_await vm->clearMinMax(); }(m_vm)); });
    connect(m_clearAv, &QPushButton::clicked, this,
            [this] { runDetached([](AvgValuesSetVm *vm) -> QCoro::Task<> { co_await vm->clearAv(); }(m_vm)); });
    connect(m_vm, &AvgValuesSetVm::changed, this, &AvgValuesSetView::refresh);
    // Laid out once now, so the buttons are placed before the first resize or window-width change.
    layoutFor(width());
    // The buttons stack by the window's width, the table by the room the view is given.
    followWindowWidth(this, [this] { layoutFor(width()); });
    bindTexts(this, [this] { refresh(); });
}

void AvgValuesSetView::resizeEvent(QResizeEvent *event)
{
    PageBase::resizeEvent(event);
    layoutFor(event->size().width());
}

void AvgValuesSetView::layoutFor(int width)
{
    m_showsTable = width >= tableMinWidth;
    m_table->setVisible(m_showsTable);
    m_blocks->setVisible(!m_showsTable);
    const bool stacked = appWindowWidth(this) < stackedButtonsBelow;
    // The buttons are moved only on the first call or when the stacked state flips; a resize that
    // keeps the state leaves them in place.
    if (m_buttonsPlaced && stacked == m_stackedButtons)
        return;
    m_buttonsPlaced = true;
    m_stackedButtons = stacked;
    m_buttons->removeWidget(m_clearMinMax);
    m_buttons->removeWidget(m_clearAv);
    // Stacked: both buttons are centred in column 1, one per row. Side by side: column 0 stretches
    // and pushes both buttons to the right, into columns 1 and 2.
    if (stacked) {
        m_buttons->setVerticalSpacing(20);
        m_buttons->setColumnStretch(0, 0);
        m_buttons->addWidget(m_clearMinMax, 0, 1, Qt::AlignHCenter);
        m_buttons->addWidget(m_clearAv, 1, 1, Qt::AlignHCenter);
    } else {
        m_buttons->setHorizontalSpacing(8);
        m_buttons->setColumnStretch(0, 1);
        m_buttons->addWidget(m_clearMinMax, 0, 1);
        m_buttons->addWidget(m_clearAv, 0, 2);
    }
}

std::optional<QString> AvgValuesSetView::cellText(AvgValuesSetVm::Quantity quantity, int column) const
{
    // Empty for a cell the quantity lacks; otherwise the value with two decimals, as the cells
    // show it.
    if (!hasCell(quantity, column))
        return std::nullopt;
    return fixed2(cellValue(m_vm->row(quantity), column));
}

void AvgValuesSetView::refresh()
{
    // The text is overwritten unless the field has focus and the view model reports the timespan
    // dirty, so a refresh does not overwrite what is being typed.
    if (!m_timespan->hasFocus() || !m_vm->isTimespanDirty())
        m_timespan->setValueText(QString::number(m_vm->avgTimespan()));
    m_timespan->setDirty(m_vm->isTimespanDirty());
    for (int q = 0; q < AvgValuesSetVm::quantityCount; ++q) {
        const AvgValuesSetVm::Row &row = m_vm->row(AvgValuesSetVm::Quantity(q));
        // The pressure row, in both layouts, is shown only when the view model reports pressure.
        const bool shown = q != AvgValuesSetVm::pressure || m_vm->hasPressure();
        m_tableRow[q]->setVisible(shown);
        m_tableUnits[q]->setVisible(shown);
        m_tableUnits[q]->setText(row.unit);
        m_blockRow[q]->setVisible(shown);
        m_blockHeadings[q]->setText(QStringLiteral("%1 [%2]").arg(QString::fromLatin1(rowLabels[q]), row.unit));
        for (int c = 0; c < 3; ++c) {
            // Cells that hasCell ruled out were never made; the table cell's presence stands for
            // the block cell's as well.
            if (!m_tableCells[q][c])
                continue;
            const QString text = fixed2(cellValue(row, c));
            m_tableCells[q][c]->setVisible(shown);
            m_tableCells[q][c]->setValueText(text);
            // Both layouts get the text, so switching between them shows current values.
            m_blockCells[q][c]->setValueText(text);
        }
    }
    QString message = m_vm->message();
    // The view model's own message takes precedence; the waiting text shows only when there is
    // none.
    if (message.isEmpty() && m_vm->isWaitingForPoll())
        message = L("Waiting for the running read to end...");
    showFeatureMessage(m_message, message);
}
