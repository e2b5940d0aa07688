/*
 * Holds an editable list of numbered rows, each pairing a chosen quantity with a unit from that
 * quantity's list. The file also shows the list as a table when the window is wide and as cards
 * when it is narrow. The list forwards every row's change and signals structural edits separately.
 * The table model resets on those edits and repaints all cells on any change. The view rebuilds
 * its cards for both kinds of event, but only while narrow. User choices and the Insert, Clear,
 * Get, Save and Delete buttons go to caller-supplied actions, and a missing action is ignored.
 */
#include "pages/config_interface/controls/bus_values.h"

#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

QList<ValUnit> defaultValUnits()
{
    // Each quantity's position in this list becomes its drop-down value, which updateUnit later
    // uses to index the list.
    return {{QStringLiteral("Temperature"), {QStringLiteral("°C"), QStringLiteral("K"), QStringLiteral("°F")}},
            {QStringLiteral("Pressure"), {QStringLiteral("bar"), QStringLiteral("kPa"), QStringLiteral("psi")}},
            {QStringLiteral("Flow Rate"), {QStringLiteral("m³/h"), QStringLiteral("L/min"), QStringLiteral("gal/min")}},
            {QStringLiteral("Energy"), {QStringLiteral("kWh"), QStringLiteral("MJ"), QStringLiteral("BTU")}}};
}

BusValue::BusValue(QList<ValUnit> valUnits) : m_valUnits(std::move(valUnits))
{
    for (int i = 0; i < m_valUnits.size(); ++i)
        valueItems << DropDownItem{m_valUnits[i].sName, i};
    // With no quantities, nothing is selected, the unit list stays empty, and no change is
    // emitted.
    if (!valueItems.isEmpty()) {
        sSelectedValue = valueItems.first();
        updateUnit();
    }
}

void BusValue::setSelectedValue(std::optional<DropDownItem> item)
{
    // Choosing the same quantity again keeps the chosen unit; any other choice resets the unit to
    // the first of the new list.
    if (sSelectedValue == item)
        return;
    sSelectedValue = item;
    updateUnit();
}

void BusValue::updateUnit()
{
    unitItems.clear();
    // The range check skips a value that does not index the list; the unit items then stay empty.
    // Example: value 1 (Pressure) gives bar, kPa and psi with values 0 to 2, and bar is selected.
    if (sSelectedValue && sSelectedValue->value >= 0 && sSelectedValue->value < m_valUnits.size()) {
        const QStringList &units = m_valUnits[int(sSelectedValue->value)].unitTexts;
        for (int i = 0; i < units.size(); ++i)
            unitItems << DropDownItem{units[i], i};
        selectedUnit = unitItems.isEmpty() ? std::nullopt : std::optional<DropDownItem>(unitItems.first());
    }
    emit changed();
}

std::shared_ptr<BusValue> BusValueList::makeRow(int nr)
{
    auto row = std::make_shared<BusValue>(m_valUnits);
    row->iNr = nr;
    // Forwarding the row's signal lets one connection to the list catch edits in any row.
    connect(row.get(), &ControlModel::changed, this, &ControlModel::changed);
    return row;
}

void BusValueList::setDefaultRows()
{
    m_rows.clear();
    // Six rows, numbered 1 to 6, each with the first quantity and its first unit.
    for (int nr = 1; nr <= 6; ++nr)
        m_rows << makeRow(nr);
    emit rowsReplaced();
    emit changed();
}

void BusValueList::insert()
{
    // The new row is numbered size plus one, so three rows give a new number 4; this holds because
    // remove renumbers.
    m_rows << makeRow(int(m_rows.size()) + 1);
    emit rowsReplaced();
    emit changed();
}

void BusValueList::remove(int index)
{
    // An index outside the rows is ignored without any signal.
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    // Renumbering keeps the numbers 1 to n: removing the second of four rows leaves 1, 2, 3.
    renumber();
    emit rowsReplaced();
    emit changed();
}

void BusValueList::renumber()
{
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setNr(i + 1);
}

void BusValueList::clear()
{
    m_rows.clear();
    emit rowsReplaced();
    emit changed();
}

void BusValueList::chooseValue(int index, const DropDownItem &item)
{
    if (BusValue *r = row(index))
        r->setSelectedValue(item);
}

void BusValueList::chooseUnit(int index, const DropDownItem &item)
{
    if (BusValue *r = row(index))
        r->setSelectedUnit(item);
}

// --- table model -------------------------------------------------------------------------------------

BusValueTableModel::BusValueTableModel(BusValueList &rows, QObject *parent) : QAbstractTableModel(parent), m_rows(rows)
{
    // A structural edit changes the row count, so only a full reset keeps attached views
    // consistent.
    connect(&rows, &BusValueList::rowsReplaced, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&rows, &ControlModel::changed, this, [this] {
        // Skipped when empty, because index(-1, …) would be invalid; otherwise every cell is
        // marked changed, since the signal does not say which row changed.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    });
}

int BusValueTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int BusValueTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant BusValueTableModel::data(const QModelIndex &index, int role) const
{
    const BusValue *row = m_rows.row(index.row());
    if (!row)
        return {};
    const bool isValue = index.column() == value;
    const DropDownItems &items = isValue ? row->valueItems : row->unitItems;
    // Both are picked before the switch, so the value and unit columns share one code path.
    const std::optional<DropDownItem> &chosen = isValue ? row->sSelectedValue : row->selectedUnit;
    switch (index.column()) {
    case nr:
        if (role == Qt::DisplayRole)
            return row->iNr;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    case value:
    case unit:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return chosen ? chosen->label : QString();
        // The edit role gives the chosen item's position in its list for the combo box; -1 means
        // no choice or a choice missing from the list.
        if (role == Qt::EditRole)
            return chosen ? int(items.indexOf(*chosen)) : -1;
        // The custom role gives the labels that the delegate loads into its combo box.
        if (role == ItemsRole) {
            QStringList labels;
            for (const DropDownItem &item : items)
                labels << item.label;
            return labels;
        }
        return {};
    case menu:
        if (role == Qt::DisplayRole)
            return QStringLiteral("⋮");
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return L("Delete");
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    return {};
}

bool BusValueTableModel::setData(const QModelIndex &index, const QVariant &v, int role)
{
    BusValue *row = m_rows.row(index.row());
    // Only the value and unit columns accept edits, and only by item position.
    if (!row || role != Qt::EditRole || (index.column() != value && index.column() != unit))
        return false;
    const DropDownItems &items = index.column() == value ? row->valueItems : row->unitItems;
    const int chosen = v.toInt();
    // A position outside the list, such as -1 from an empty combo box, is rejected.
    if (chosen < 0 || chosen >= items.size())
        return false;
    // The edit goes through the list, so the row's change signal refreshes the table and cards.
    if (index.column() == value)
        m_rows.chooseValue(index.row(), items[chosen]);
    else
        m_rows.chooseUnit(index.row(), items[chosen]);
    return true;
}

Qt::ItemFlags BusValueTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == value || index.column() == unit)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BusValueTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case nr:
        return L("Nr");
    case value:
        return L("Value");
    case unit:
        return L("Unit");
    default:
        return QString();
    }
}

namespace {

// The compact choice of a value or unit cell.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // createEditor is const, but commitData is a non-const signal, hence the const_cast in the
    // connection below.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->addItems(index.data(BusValueTableModel::ItemsRole).toStringList());
        box->setAccessibleName(index.column() == BusValueTableModel::value ? L("Value") : L("Unit"));
        // Committing on activation applies a choice at once instead of waiting for the editor to
        // close.
        connect(box, &QComboBox::activated, this, [this, box] { emit const_cast<ChoiceDelegate *>(this)->commitData(box); });
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // An index of -1 leaves the combo box with no current item.
        static_cast<QComboBox *>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentIndex(), Qt::EditRole);
    }
};

} // namespace

BusValueTableView::BusValueTableView(BusValueList &rows, const QString &saveCaption, Actions actions, QWidget *parent)
    : QWidget(parent), m_rows(rows), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("BusValueTable"));
    m_model = new BusValueTableModel(rows, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("busValueTable"));
    m_table->setAccessibleName(L("Values"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ChoiceDelegate(m_table));
    // With every trigger enabled, a single click on a value or unit cell opens its combo box.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(BusValueTableModel::nr, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(BusValueTableModel::menu, QHeaderView::ResizeToContents);
    m_table->setMaximumHeight(400);
    // The menu column has no editor; a click on it opens the row's Delete menu.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == BusValueTableModel::menu)
            openRowMenu(index);
    });

    m_cardsArea = new QScrollArea(this);
    m_cardsArea->setObjectName(QStringLiteral("busValueCards"));
    m_cardsArea->setWidgetResizable(true);
    m_cardsArea->setMaximumHeight(400);
    m_cardsArea->setFrameShape(QFrame::NoFrame);
    // Cards are rebuilt only while narrow; arrange rebuilds them when the view turns narrow.
    connect(&rows, &BusValueList::rowsReplaced, this, [this] {
        if (!m_wide)
            rebuildCards();
    });
    connect(&rows, &ControlModel::changed, this, [this] {
        // m_cardsBody is null until the first rebuild, so a change before any cards exist does
        // nothing.
        if (!m_wide && m_cardsBody)
            rebuildCards();
    });

    const auto button = [this](const QString &caption, const char *name, const std::function<void()> &run) {
        auto *b = new ButtonFilledCommon(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // A "✓" caption has no readable text, so it gets a spoken name.
        b->setAccessibleName(caption == QStringLiteral("✓") ? L("Save the values") : caption);
        connect(b, &QPushButton::clicked, this, [run] {
            if (run)
                run();
        });
        return b;
    };
    m_insert = button(L("Insert"), "insertButton", m_actions.insert);
    m_clear = button(L("Clear"), "clearButton", m_actions.clear);
    m_get = button(L("Get"), "getButton", m_actions.get);
    m_save = button(saveCaption, "saveButton", m_actions.save);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_table);
    column->addWidget(m_cardsArea);
    m_buttons = new QGridLayout;
    column->addLayout(m_buttons);
    // arrange runs now for the starting width and again through the width follower.
    followWindowWidth(this, [this] { arrange(); });
    arrange();
}

void BusValueTableView::setAvailable(bool available)
{
    setEnabled(available);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // One opacity effect is created and then reused, so repeated calls do not stack effects.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(available ? 1.0 : 0.5);
}

void BusValueTableView::openRowMenu(const QModelIndex &index)
{
    QMenu menu(this);
    QAction *remove = menu.addAction(L("Delete"));
    remove->setData(QStringLiteral("delete"));
    const QRect cell = m_table->visualRect(index);
    // The menu opens at the cell's bottom-left; dismissing it returns no action, so only choosing
    // Delete removes the row.
    if (menu.exec(m_table->viewport()->mapToGlobal(cell.bottomLeft())) == remove && m_actions.remove)
        m_actions.remove(index.row());
}

void BusValueTableView::rebuildCards()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // Each card captures its row index at build time; the index stays correct because any edit to
    // the rows rebuilds every card.
    for (int i = 0; i < m_rows.size(); ++i) {
        const BusValue *row = m_rows.row(i);
        auto *card = new QWidget(body);
        card->setObjectName(QStringLiteral("busValueCard%1").arg(row->iNr));
        auto *layout = new QVBoxLayout(card);
        layout->addWidget(new QLabel(L("Nr.: %1").arg(row->iNr), card));
        auto *value = new DropDownMenuCommon(L("Value"), card);
        value->setItems(row->valueItems);
        value->setInitialItem(row->sSelectedValue);
        connect(value, &DropDownMenuCommon::changed, this, [this, i](const DropDownItem &item) {
            if (m_actions.chooseValue)
                m_actions.chooseValue(i, item);
        });
        auto *unit = new DropDownMenuCommon(L("Unit"), card);
        unit->setItems(row->unitItems);
        unit->setInitialItem(row->selectedUnit);
        connect(unit, &DropDownMenuCommon::changed, this, [this, i](const DropDownItem &item) {
            if (m_actions.chooseUnit)
                m_actions.chooseUnit(i, item);
        });
        auto *remove = new ButtonFilledCommon(L("Delete"), card);
        remove->setAccessibleName(L("Delete row %1").arg(row->iNr));
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (m_actions.remove)
                m_actions.remove(i);
        });
        layout->addWidget(value);
        layout->addWidget(unit);
        layout->addWidget(remove, 0, Qt::AlignHCenter);
        column->addWidget(new CardCommon(card, body));
    }
    column->addStretch(1);
    // The old cards go after the current event: a card's drop-down may be the sender.
    if (QWidget *old = m_cardsArea->takeWidget())
        old->deleteLater();
    m_cardsArea->setWidget(body);
    m_cardsBody = body;
}

void BusValueTableView::arrange()
{
    const int width = appWindowWidth(this);
    // At 700 pixels or more the table is shown; below that, the cards are shown and rebuilt to
    // match the current rows.
    m_wide = width >= 700;
    m_table->setVisible(m_wide);
    m_cardsArea->setVisible(!m_wide);
    if (!m_wide)
        rebuildCards();
    // takeAt only removes the layout items; the buttons stay children of this view and are placed
    // again below.
    while (m_buttons->count() > 0)
        m_buttons->takeAt(0);
    // The second pair takes a line of its own when one line cannot hold all four.
    const bool oneLine = width >= 520;
    m_buttons->addWidget(m_insert, 0, 0, Qt::AlignRight);
    m_buttons->addWidget(m_clear, 0, 1, Qt::AlignLeft);
    m_buttons->addWidget(m_get, oneLine ? 0 : 1, oneLine ? 2 : 0, oneLine ? Qt::AlignRight : Qt::AlignRight);
    m_buttons->addWidget(m_save, oneLine ? 0 : 1, oneLine ? 3 : 1, Qt::AlignLeft);
}
