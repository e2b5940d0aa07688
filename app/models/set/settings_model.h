#pragma once

#include "models/set/serial_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class QSettings;

// Preference keys of the connection settings.
namespace settings_keys {
inline constexpr const char *comProtocol = "comProtocol";
inline constexpr const char *modbusIp = "modbusIp";
inline constexpr const char *modbusPort = "modbusPort";
inline constexpr const char *modbusComPortName = "modbusComPortName";
inline constexpr const char *modbusUnitId = "modbusUnitId";
inline constexpr const char *modbusBaudRate = "modbusBaudRate";
inline constexpr const char *modbusParity = "modbusParity";
inline constexpr const char *modbusStopBits = "modbusStopBits";
inline constexpr const char *modbusDataBits = "modbusDataBits";
inline constexpr const char *sensorType = "sensorType";
inline constexpr const char *isFactory = "isFactory";
inline constexpr const char *bluetoothMac = "bluetoothMac";
inline constexpr const char *bluetoothLocation = "bluetoothLocation";
inline constexpr const char *useServiceAdapter = "useServiceAdapter";
inline constexpr const char *isAskForUserPinAllowed = "isAskForUserPinAllowed";
} // namespace settings_keys

// The connection settings of the Connect page: transport, Modbus TCP address,
// serial settings of Modbus RTU, the last chosen Bluetooth gateway, the service
// adapter option and whether the user-PIN set-up may still be offered.
//
// One object for the whole run, held by the AppScope, loaded before the first page
// is shown. Setters change memory and notify when the value changed; only
// saveSettings and setAskForUserPinAllowed write the preference store.
// A stored value that is absent, of the wrong kind or outside its list loads as
// the default of its key.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // The text of the gateway fields after every load.
    static const QString noSensorSelected; // "No sensor selected..."

    explicit SettingsModel(QObject *parent = nullptr);

    // Reads every key but "bluetoothMac" and "bluetoothLocation", sets both gateway
    // fields to noSensorSelected and notifies once.
    QCoro::Task<> loadSettings();
    // Writes all fifteen keys in their fixed order (enumerations as positions).
    // Does not notify. Throws Exception when the store cannot be written.
    QCoro::Task<> saveSettings();
    // Sets isAskForUserPinAllowed to false and writes it at once; notifies when it was true.
    QCoro::Task<> setAskForUserPinAllowed();

    bool isLoaded() const { return m_loaded; }

    InterfaceProtoEnum protocol() const { return m_protocol; }
    QString ipAddress() const { return m_ipAddress; }
    QString port() const { return m_port; }
    QString comPortName() const { return m_comPortName; }
    QString unitId() const { return m_unitId; }
    SerialBaudRate baudRate() const { return m_baudRate; }
    SerialParity parity() const { return m_parity; }
    SerialStopBits stopBits() const { return m_stopBits; }
    SerialDataBits dataBits() const { return m_dataBits; }
    QString macAddress() const { return m_macAddress; }
    QString bluetoothLocation() const { return m_bluetoothLocation; }
    bool xUseServiceAdapter() const { return m_xUseServiceAdapter; }
    bool isAskForUserPinAllowed() const { return m_isAskForUserPinAllowed; }
    QString sensorType() const { return m_sensorType; }
    bool isFactory() const { return m_isFactory; }

    void setProtocol(InterfaceProtoEnum value);
    void setIpAddress(const QString &value);
    void setPort(const QString &value);
    void setComPortName(const QString &value);
    void setUnitId(const QString &value);
    void setBaudRate(SerialBaudRate value);
    void setParity(SerialParity value);
    void setStopBits(SerialStopBits value);
    void setDataBits(SerialDataBits value);
    void setMacAddress(const QString &value);
    void setBluetoothLocation(const QString &value);
    void setXUseServiceAdapter(bool value);

    // Defaults of the keys (the values of an empty store).
    static constexpr InterfaceProtoEnum defaultProtocol = InterfaceProtoEnum::sim;
    static constexpr SerialBaudRate defaultBaudRate = SerialBaudRate::b19200;
    static constexpr SerialParity defaultParity = SerialParity::even;
    static constexpr SerialStopBits defaultStopBits = SerialStopBits::one;
    static constexpr SerialDataBits defaultDataBits = SerialDataBits::bits8;

signals:
    // Listeners rebuild from the model.
    void changed();

private:
    // Sets the field and notifies when the value differs.
    template<typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    void readFrom(const QSettings &store);
    void resetToDefaults();

    bool m_loaded = false;
    InterfaceProtoEnum m_protocol = defaultProtocol;
    QString m_ipAddress;
    QString m_port = QStringLiteral("502");
    QString m_comPortName = QStringLiteral("COM1");
    QString m_unitId = QStringLiteral("1");
    SerialBaudRate m_baudRate = defaultBaudRate;
    SerialParity m_parity = defaultParity;
    SerialStopBits m_stopBits = defaultStopBits;
    SerialDataBits m_dataBits = defaultDataBits;
    QString m_macAddress = noSensorSelected;
    QString m_bluetoothLocation = noSensorSelected;
    bool m_xUseServiceAdapter = false;
    bool m_isAskForUserPinAllowed = true;
    QString m_sensorType;
    bool m_isFactory = false;
};
