/*
 * Builds the device search page: helpers map each FilterColumn to its title and to a device's
 * text, DeviceTableModel shows a device list, and EthernetSearchVm owns the detection. search()
 * fills m_found from one detection run and shows all of it. chooseColumn and setFilterText rebuild
 * m_shown from m_found through filterDevices. Every change of m_shown goes through setShown, which
 * resets the table model and emits changed.
 */
#include "pages/ethernet_search/ethernet_search_vm.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"


namespace {
// Returned by DeviceTableModel::columnCount; it has to match the five titles of getColumnNames and
// the five FilterColumn values, since columns are indexed by the enum's position.
constexpr int columnCount = 5;
}

QStringList getColumnNames()
{
    return {QStringLiteral("IP Address"), QStringLiteral("MAC Address"), QStringLiteral("Location"),
            QStringLiteral("Type"), QStringLiteral("Connections")};
}

QString columnName(FilterColumn column)
{
    // QStringList::value gives an empty string for an index outside 0..4 instead of failing.
    return getColumnNames().value(int(column));
}

FilterColumn getFilterColumnFromString(const QString &title)
{
    const int index = int(getColumnNames().indexOf(title));
    // indexOf gives -1 for an unknown title, which falls back to ipAddress; "Type" gives index 3,
    // which is FilterColumn::type.
    return index < 0 ? FilterColumn::ipAddress : FilterColumn(index);
}

QString deviceColumnText(const Device &device, FilterColumn column)
{
    switch (column) {
    case FilterColumn::ipAddress:
        return device.addressText();
    case FilterColumn::macAddress:
        return device.macText();
    case FilterColumn::location:
        return device.location;
    case FilterColumn::type:
        return device.deviceTypeName;
    case FilterColumn::connections:
        return device.connectionsText();
    }
    // Reached only for a value outside the five enumerators, which then shows as empty text.
    return {};
}

void DeviceTableModel::setDevices(const QList<Device> &devices)
{
    // The reset tells attached views to drop all rows and ask again; the list has to be replaced
    // between the two calls.
    beginResetModel();
    m_devices = devices;
    endResetModel();
}

int DeviceTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invalid root index has rows, and no item has children.
    return parent.isValid() ? 0 : int(m_devices.size());
}

int DeviceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ::columnCount;
}

QVariant DeviceTableModel::data(const QModelIndex &index, int role) const
{
    // The row check keeps m_devices[index.row()] in range when a view asks with a stale index.
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    // Display, accessibility and tooltip all get the same cell text; every other role gets an
    // empty QVariant.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return deviceColumnText(m_devices[index.row()], FilterColumn(index.column()));
    return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles get nothing; a section outside 0..4 gets an empty string
    // from value().
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return getColumnNames().value(section);
    return {};
}

// Detection output lines are logged as info. The model is parented to the view model, so Qt
// deletes it along with it.
EthernetSearchVm::EthernetSearchVm(QObject *parent)
    : PageViewModel(parent), m_detection([](const QString &line) { GlobalLogger::info(line); })
    , m_model(new DeviceTableModel(this))
{
}

QStringList EthernetSearchVm::typeNames() const
{
    QStringList names;
    // Linear search keeps first-seen order: found types A, B, A give [A, B].
    for (const Device &device : m_found) {
        if (!names.contains(device.deviceTypeName))
            names << device.deviceTypeName;
    }
    return names;
}

void EthernetSearchVm::setShown(const QList<Device> &devices)
{
    m_shown = devices;
    m_model->setDevices(m_shown);
    emit changed();
}

QCoro::Task<> EthernetSearchVm::search()
{
    // A call made while a run is still going returns at once, so only one detection runs at a
    // time.
    if (m_searching)
        co_return;
    // The guard is taken before the suspension and tested after it. When it tests false, the
    // coroutine ends without touching any member.
    const Guard guard = this->guard();
    m_searching = true;
    // Only the found list is cleared here; m_shown and the table keep their rows until a result
    // arrives.
    m_found.clear();
    emit searchingChanged(true);
    emit changed();
    std::optional<QList<Device>> result;
    try {
        // An exception is logged and leaves result empty, so the lists are not replaced below.
        result = co_await m_detection.detectDevices({});
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Error during device detection: ") + errorText(e));
    }
    if (!guard)
        co_return;
    m_searching = false;
    if (result) {
        m_found = *result;
        setShown(m_found);
    }
    emit searchingChanged(false);
    emit changed();
}

void EthernetSearchVm::chooseColumn(const QString &title)
{
    const FilterColumn column = getFilterColumnFromString(title);
    // A type filter holds an exact type name, so it is dropped when another column is chosen;
    // other texts carry over between the other columns.
    if (m_column == FilterColumn::type && column != FilterColumn::type)
        m_filterText.clear();
    m_column = column;
    // Choosing the type column with devices found preselects the first type name: found types [A,
    // B] set the text to "A". With nothing found, the text stays as it was.
    if (column == FilterColumn::type && !m_found.isEmpty())
        m_filterText = typeNames().value(0);
    filterDevices();
}

void EthernetSearchVm::setFilterText(const QString &text)
{
    m_filterText = text;
    filterDevices();
}

void EthernetSearchVm::filterDevices()
{
    // The text is lowercased once, so the text columns compare without regard to case.
    const QString q = m_filterText.toLower();
    QList<Device> shown;
    for (const Device &device : m_found) {
        bool keep = false;
        // Type matching is exact and case-sensitive, and an empty text keeps every device.
        if (m_column == FilterColumn::type)
            keep = m_filterText.isEmpty() || device.deviceTypeName == m_filterText;
        else if (m_column == FilterColumn::connections)
            keep = QString::number(device.activeConnections - 1).contains(q);
        else
            keep = deviceColumnText(device, m_column).toLower().contains(q);
        if (keep)
            shown.append(device);
    }
    // The table is reset on every filter change, even when the result is the same.
    setShown(shown);
}
