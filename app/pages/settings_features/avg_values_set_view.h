#pragma once

#include "pages/settings_features/avg_values_set_vm.h"
#include "shared/page_base.h"

class AppScope;
class ButtonFilledCommon;
class QGridLayout;
class QLabel;
class QStackedLayout;
class TextFieldCommon;
class TextFieldNum;

// The average values feature view: "Average Timespan" in minutes with "Set", the table
// of minimum, maximum and average values (five columns above 600 px, else a block per
// quantity) and "Clear Min/Max" and "Clear AV", stacked in a window narrower than 350 px.
// Captions are English in both languages.
class AvgValuesSetView : public PageBase {
    Q_OBJECT
public:
    static constexpr int tableMinWidth = 601;
    static constexpr int stackedButtonsBelow = 350;

    explicit AvgValuesSetView(AppScope &scope, QWidget *parent = nullptr);

    AvgValuesSetVm &vm() const { return *m_vm; }
    TextFieldNum *timespanField() const { return m_timespan; }
    ButtonFilledCommon *setButton() const { return m_setTimespan; }
    ButtonFilledCommon *clearMinMaxButton() const { return m_clearMinMax; }
    ButtonFilledCommon *clearAvButton() const { return m_clearAv; }
    bool showsTable() const { return m_showsTable; }
    // The shown text of a value cell of the table ("NaN", "12.35") or none for an empty cell.
    std::optional<QString> cellText(AvgValuesSetVm::Quantity quantity, int column) const;
    // The read-only field of a value in the table or in the blocks; nullptr for an empty cell.
    TextFieldCommon *cellField(AvgValuesSetVm::Quantity quantity, int column, bool inTable) const
    {
        return inTable ? m_tableCells[quantity][column] : m_blockCells[quantity][column];
    }
    // Whether "Clear Min/Max" and "Clear AV" stand one above the other.
    bool buttonsStacked() const { return m_stackedButtons; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutFor(int width);

    AvgValuesSetVm *m_vm;
    TextFieldNum *m_timespan;
    ButtonFilledCommon *m_setTimespan;
    QWidget *m_table;
    QWidget *m_blocks;
    // [quantity][min, max, avg]; nullptr for an empty cell.
    TextFieldCommon *m_tableCells[AvgValuesSetVm::quantityCount][3] = {};
    TextFieldCommon *m_blockCells[AvgValuesSetVm::quantityCount][3] = {};
    QLabel *m_tableUnits[AvgValuesSetVm::quantityCount] = {};
    QLabel *m_blockHeadings[AvgValuesSetVm::quantityCount] = {};
    QWidget *m_tableRow[AvgValuesSetVm::quantityCount] = {};
    QWidget *m_blockRow[AvgValuesSetVm::quantityCount] = {};
    QGridLayout *m_buttons;
    ButtonFilledCommon *m_clearMinMax;
    ButtonFilledCommon *m_clearAv;
    QLabel *m_message;
    bool m_showsTable = true;
    bool m_stackedButtons = false;
    bool m_buttonsPlaced = false;
};
