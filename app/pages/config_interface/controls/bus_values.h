#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/drop_down_item.h"

#include <QAbstractTableModel>
#include <QGridLayout>
#include <QScrollArea>
#include <QTableView>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

// The "Values" table of the M-Bus and Profibus controls: numbered rows, each choosing a
// quantity and one of its units.

// One choice: a quantity and the units offered for it.
struct ValUnit {
    QString sName;
    QStringList unitTexts;
};

// The four choices both controls offer.
QList<ValUnit> defaultValUnits();

// One row of the table. Choosing another value resets the unit to the new quantity's first.
class BusValue : public ControlModel {
    Q_OBJECT
public:
    explicit BusValue(QList<ValUnit> valUnits);

    const QList<ValUnit> &valUnits() const { return m_valUnits; }
    int iNr = 0;
    DropDownItems valueItems;
    std::optional<DropDownItem> sSelectedValue;
    DropDownItems unitItems;
    std::optional<DropDownItem> selectedUnit;

    void setNr(int nr) { assign(iNr, nr); }
    void setSelectedValue(std::optional<DropDownItem> item);
    void setSelectedUnit(std::optional<DropDownItem> item) { assign(selectedUnit, item); }
    void updateUnit();

private:
    QList<ValUnit> m_valUnits;
};

// The rows of one control's model, with the row operations the two view models offer
// under their own names. Every change (of the list or of a row) is one `changed`.
class BusValueList : public ControlModel {
    Q_OBJECT
public:
    explicit BusValueList(QList<ValUnit> valUnits) : m_valUnits(std::move(valUnits)) {}

    const QList<std::shared_ptr<BusValue>> &rows() const { return m_rows; }
    int size() const { return int(m_rows.size()); }
    BusValue *row(int index) const { return m_rows.value(index).get(); }

    // Six rows numbered 1 to 6, each on the first quantity and its first unit.
    void setDefaultRows();
    void insert();
    void remove(int index);
    void renumber();
    void clear();
    void chooseValue(int index, const DropDownItem &item);
    void chooseUnit(int index, const DropDownItem &item);

signals:
    // Rows were added or removed (not a choice within a row).
    void rowsReplaced();

private:
    std::shared_ptr<BusValue> makeRow(int nr);

    QList<ValUnit> m_valUnits;
    QList<std::shared_ptr<BusValue>> m_rows;
};

// The rows as a table model: "Nr", "Value", "Unit" and an unheaded column whose cell opens
// the row's menu ("Delete"). Value and unit edit as the option's index (Qt::EditRole) and
// show the option's label.
class BusValueTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nr, value, unit, menu, columnCount_ };
    static constexpr int ItemsRole = Qt::UserRole + 1; // the column's options, as labels

    explicit BusValueTableModel(BusValueList &rows, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    BusValueList &m_rows;
};

// The "Values" section's content: a table from 700 px of window width (cards below), at
// most 400 high, then "Insert" and "Clear", "Get" and the save button.
class BusValueTableView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> insert, clear, get, save;
        std::function<void(int row)> remove;
        std::function<void(int row, const DropDownItem &)> chooseValue, chooseUnit;
    };
    BusValueTableView(BusValueList &rows, const QString &saveCaption, Actions actions, QWidget *parent = nullptr);
    // Dimmed and inert while not available.
    void setAvailable(bool available);
    QTableView *table() const { return m_table; }
    QWidget *cards() const { return m_cardsArea; }

private:
    void arrange();
    void rebuildCards();
    void openRowMenu(const QModelIndex &index);

    BusValueList &m_rows;
    Actions m_actions;
    BusValueTableModel *m_model;
    QTableView *m_table;
    QScrollArea *m_cardsArea;
    QWidget *m_cardsBody = nullptr;
    QGridLayout *m_buttons;
    QWidget *m_insert, *m_clear, *m_get, *m_save;
    bool m_wide = true;
};
