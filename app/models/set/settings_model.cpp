/*
 * Holds the Connect page's connection settings in memory, reads them from the preference store key
 * by key and writes them back. A missing key keeps its default without a message; a key that is
 * present but unusable also falls back to its default, with a warning in the log. loadSettings
 * fills every field, sets the loaded flag and emits changed once. Values reach the store through
 * saveSettings, which writes every field, or through setAskForUserPinAllowed, which writes a
 * single key.
 */
#include "models/set/settings_model.h"

#include "utils/preferences.h"

#include "global_logger/global_logger.h"

#include <QSettings>

// Placeholder that every load puts into the MAC address and the Bluetooth location.
const QString SettingsModel::noSensorSelected = QStringLiteral("No sensor selected...");

namespace k = settings_keys;

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

void logFallback(const char *name)
{
    GlobalLogger::warn(QStringLiteral("Stored setting \"") + key(name)
                       + QStringLiteral("\" is not valid, its default is used"));
}

// The entry at the stored position of a key, when something usable is stored there:
// an integer naming an entry that a serial port (or the protocol list) has.
// Otherwise none, with a log line when something was stored.
template<typename T, typename At>
std::optional<T> readEntry(const QSettings &store, const char *name, At at)
{
    // A missing key is not an error: nothing is logged and the caller's default applies.
    if (!store.contains(key(name)))
        return std::nullopt;
    const std::optional<int> position = readInt(store, key(name));
    // Both a value that readInt gives no number for and a position the lookup rejects end here.
    // For example, a stored parity of 3 (mark) makes parityAt return none, so a warning is logged
    // and the default parity is used.
    std::optional<T> entry = position ? at(*position) : std::nullopt;
    if (!entry)
        logFallback(name);
    return entry;
}

std::optional<InterfaceProtoEnum> protocolAt(int position)
{
    if (position < 0 || position >= interfaceProtoCount)
        return std::nullopt;
    // The enumerators take the values 0 to 3 in order, the same numbers saveSettings writes for
    // the protocol.
    return static_cast<InterfaceProtoEnum>(position);
}

std::optional<QString> readText(const QSettings &store, const char *name)
{
    if (!store.contains(key(name)))
        return std::nullopt;
    auto text = readString(store, key(name));
    if (!text)
        logFallback(name);
    return text;
}

std::optional<bool> readTruth(const QSettings &store, const char *name)
{
    if (!store.contains(key(name)))
        return std::nullopt;
    auto value = readBool(store, key(name));
    if (!value)
        logFallback(name);
    return value;
}

} // namespace

SettingsModel::SettingsModel(QObject *parent) : QObject(parent) {}

void SettingsModel::readFrom(const QSettings &store)
{
    // These fallbacks match resetToDefaults, so a missing key gives the same value as an
    // unreadable store.
    m_protocol = readEntry<InterfaceProtoEnum>(store, k::comProtocol, protocolAt).value_or(defaultProtocol);
    m_ipAddress = readText(store, k::modbusIp).value_or(QString());
    m_port = readText(store, k::modbusPort).value_or(QStringLiteral("502"));
    m_comPortName = readText(store, k::modbusComPortName).value_or(QStringLiteral("COM1"));
    m_unitId = readText(store, k::modbusUnitId).value_or(QStringLiteral("1"));
    m_baudRate = readEntry<SerialBaudRate>(store, k::modbusBaudRate, serial_positions::baudRateAt).value_or(defaultBaudRate);
    m_parity = readEntry<SerialParity>(store, k::modbusParity, serial_positions::parityAt).value_or(defaultParity);
    m_stopBits = readEntry<SerialStopBits>(store, k::modbusStopBits, serial_positions::stopBitsAt).value_or(defaultStopBits);
    m_dataBits = readEntry<SerialDataBits>(store, k::modbusDataBits, serial_positions::dataBitsAt).value_or(defaultDataBits);
    m_sensorType = readText(store, k::sensorType).value_or(QString());
    m_isFactory = readTruth(store, k::isFactory).value_or(false);
    m_xUseServiceAdapter = readTruth(store, k::useServiceAdapter).value_or(false);
    m_isAskForUserPinAllowed = readTruth(store, k::isAskForUserPinAllowed).value_or(true);
}

QCoro::Task<> SettingsModel::loadSettings()
{
    auto store = openPreferences();
    if (store->status() != QSettings::NoError) {
        // An unreadable store gives the defaults; the next save writes a sound one.
        GlobalLogger::warn(QStringLiteral("Preference store cannot be read, connection settings use their defaults: ")
                           + store->fileName());
        resetToDefaults();
    } else {
        readFrom(*store);
    }
    // readFrom does not read these two keys, so every load starts them at the placeholder whatever
    // saveSettings stored.
    m_macAddress = noSensorSelected;
    m_bluetoothLocation = noSensorSelected;
    m_loaded = true;
    // Emitted once after all fields are set, whichever branch ran; readFrom and resetToDefaults
    // emit nothing themselves.
    emit changed();
    co_return;
}

void SettingsModel::resetToDefaults()
{
    // Leaves the MAC address, the Bluetooth location and the loaded flag as they are; loadSettings
    // sets those itself.
    m_protocol = defaultProtocol;
    m_ipAddress.clear();
    m_port = QStringLiteral("502");
    m_comPortName = QStringLiteral("COM1");
    m_unitId = QStringLiteral("1");
    m_baudRate = defaultBaudRate;
    m_parity = defaultParity;
    m_stopBits = defaultStopBits;
    m_dataBits = defaultDataBits;
    m_sensorType.clear();
    m_isFactory = false;
    m_xUseServiceAdapter = false;
    m_isAskForUserPinAllowed = true;
}

QCoro::Task<> SettingsModel::saveSettings()
{
    auto store = openPreferences();
    // Written in this order; positions for the enumerations.
    store->setValue(key(k::comProtocol), static_cast<int>(m_protocol));
    store->setValue(key(k::modbusIp), m_ipAddress);
    store->setValue(key(k::modbusPort), m_port);
    store->setValue(key(k::modbusComPortName), m_comPortName);
    store->setValue(key(k::modbusUnitId), m_unitId);
    // Serial settings are stored as list positions, not as enumeration values, and readFrom turns
    // them back through the matching *At function.
    store->setValue(key(k::modbusBaudRate), serial_positions::of(m_baudRate));
    store->setValue(key(k::modbusParity), serial_positions::of(m_parity));
    store->setValue(key(k::modbusStopBits), serial_positions::of(m_stopBits));
    store->setValue(key(k::modbusDataBits), serial_positions::of(m_dataBits));
    store->setValue(key(k::sensorType), m_sensorType);
    store->setValue(key(k::isFactory), m_isFactory);
    store->setValue(key(k::bluetoothMac), m_macAddress);
    store->setValue(key(k::bluetoothLocation), m_bluetoothLocation);
    store->setValue(key(k::useServiceAdapter), m_xUseServiceAdapter);
    store->setValue(key(k::isAskForUserPinAllowed), m_isAskForUserPinAllowed);
    // Called once, after every key has been set.
    syncPreferences(*store);
    co_return;
}

QCoro::Task<> SettingsModel::setAskForUserPinAllowed()
{
    // Clears the flag, then writes and syncs only its key, so the other stored settings stay
    // untouched. changed is emitted only when the flag was true before, so a second call is
    // silent.
    const bool wasAllowed = m_isAskForUserPinAllowed;
    m_isAskForUserPinAllowed = false;
    auto store = openPreferences();
    store->setValue(key(settings_keys::isAskForUserPinAllowed), false);
    syncPreferences(*store);
    if (wasAllowed)
        emit changed();
    co_return;
}

void SettingsModel::setProtocol(InterfaceProtoEnum value)
{
    // Each setter below hands its own member and the new value to assign; the setters differ only
    // in the member.
    assign(m_protocol, value);
}

void SettingsModel::setIpAddress(const QString &value)
{
    assign(m_ipAddress, value);
}

void SettingsModel::setPort(const QString &value)
{
    assign(m_port, value);
}

void SettingsModel::setComPortName(const QString &value)
{
    assign(m_comPortName, value);
}

void SettingsModel::setUnitId(const QString &value)
{
    assign(m_unitId, value);
}

void SettingsModel::setBaudRate(SerialBaudRate value)
{
    assign(m_baudRate, value);
}

void SettingsModel::setParity(SerialParity value)
{
    assign(m_parity, value);
}

void SettingsModel::setStopBits(SerialStopBits value)
{
    assign(m_stopBits, value);
}

void SettingsModel::setDataBits(SerialDataBits value)
{
    assign(m_dataBits, value);
}

void SettingsModel::setMacAddress(const QString &value)
{
    // loadSettings overwrites this field with noSensorSelected, so a MAC address set here holds
    // only until the next load.
    assign(m_macAddress, value);
}

void SettingsModel::setBluetoothLocation(const QString &value)
{
    assign(m_bluetoothLocation, value);
}

void SettingsModel::setXUseServiceAdapter(bool value)
{
    assign(m_xUseServiceAdapter, value);
}
