#pragma once

#include "device_detection/device_detection.h"
#include "shared/page_view_model.h"

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

// The columns of the Ethernet search, in order; the order gives each its index.
enum class FilterColumn { ipAddress, macAddress, location, type, connections };

// "IP Address", "MAC Address", "Location", "Type", "Connections".
QStringList getColumnNames();
QString columnName(FilterColumn column);
// The column of a title; every other title gives ipAddress.
FilterColumn getFilterColumnFromString(const QString &title);
// The text a device shows in a column.
QString deviceColumnText(const Device &device, FilterColumn column);

// The shown devices as a table: one row per device, the five columns above.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setDevices(const QList<Device> &devices);
    const Device &deviceAt(int row) const { return m_devices.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Device> m_devices;
};

// The state of the Ethernet search page: the devices of the last search, the
// filter column and text, and the devices that pass the filter.
class EthernetSearchVm : public PageViewModel {
    Q_OBJECT
public:
    explicit EthernetSearchVm(QObject *parent = nullptr);

    DeviceDetection &detection() { return m_detection; }
    DeviceTableModel *model() const { return m_model; }

    const QList<Device> &foundDevices() const { return m_found; }
    const QList<Device> &shownDevices() const { return m_shown; }
    FilterColumn filterColumn() const { return m_column; }
    QString filterText() const { return m_filterText; }
    bool isSearching() const { return m_searching; }
    // The distinct type names of the found devices, in the order first found.
    QStringList typeNames() const;

    // One discovery run: the found list empties, then holds the result (an error is
    // logged and leaves the lists as they were). The filter is not applied to the
    // new result until it next changes.
    QCoro::Task<> search();
    void chooseColumn(const QString &title);
    void setFilterText(const QString &text);
    void filterDevices();

signals:
    void changed();
    void searchingChanged(bool searching);

private:
    void setShown(const QList<Device> &devices);

    DeviceDetection m_detection;
    DeviceTableModel *m_model;
    QList<Device> m_found;
    QList<Device> m_shown;
    FilterColumn m_column = FilterColumn::ipAddress;
    QString m_filterText;
    bool m_searching = false;
};
