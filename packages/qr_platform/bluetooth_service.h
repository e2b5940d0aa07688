#pragma once

#include <QDBusConnection>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// What the machine's Bluetooth service says about scanning for gateways.
enum class BluetoothServiceStatus {
    enabled,   // an adapter is present and powered
    disabled,  // adapters are present, none is powered
    noAdapter, // no Bluetooth service or no adapter at all
    unknown,   // the service answered with an error
};

// "enabled", "disabled", "noAdapter", "unknown" (for the log).
QString bluetoothServiceStatusName(BluetoothServiceStatus status);

// Whether the platform's Bluetooth can scan right now. One instance per process, chosen
// at first use: the simulated radio when the simulated gateway library is configured
// (PELLIX_SIM_CONFIG set), else BlueZ on the system bus. Tests put in their own.
class BluetoothService {
public:
    virtual ~BluetoothService() = default;
    virtual QCoro::Task<BluetoothServiceStatus> status() = 0;

    static std::shared_ptr<BluetoothService> instance();
    static void setInstance(std::shared_ptr<BluetoothService> service);
};

// BlueZ over D-Bus: org.bluez's object manager lists the adapters (org.bluez.Adapter1)
// with their "Powered" property. Without a bus or without BlueZ the answer is noAdapter;
// any other D-Bus error is unknown. The call never blocks the UI thread.
class BluezBluetoothService : public BluetoothService {
public:
    explicit BluezBluetoothService(QDBusConnection bus = QDBusConnection::systemBus());
    QCoro::Task<BluetoothServiceStatus> status() override;

    static const QString serviceName; // "org.bluez"

private:
    QDBusConnection m_bus;
};

// A status that is set, not read from a platform: the simulated gateway library's radio
// (always enabled) and the test double.
class FixedBluetoothService : public BluetoothService {
public:
    explicit FixedBluetoothService(BluetoothServiceStatus status = BluetoothServiceStatus::enabled)
        : m_status(status)
    {
    }
    QCoro::Task<BluetoothServiceStatus> status() override;
    void setStatus(BluetoothServiceStatus status) { m_status = status; }
    int queries() const { return m_queries; }

private:
    BluetoothServiceStatus m_status;
    int m_queries = 0;
};
