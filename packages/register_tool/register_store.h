#pragma once

#include "register_tool/register_definition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

class QSettings;

// The preference key of the register tool's list, shared by all sensors.
inline constexpr char kRegisterToolPreferenceKey[] = "factory_modbus_register_tool_configurations_v1";

// The stored list as read: every element of the stored JSON array, in order.
struct StoredRegisterEntries {
    QList<nlohmann::ordered_json> entries;
    // Why a stored text that is not empty gave no list (not JSON, nested too deeply, not an
    // array); none when it was read.
    std::optional<QString> unreadable;
};

// Reads a stored text. An empty text gives no entries; a text that is no JSON array gives
// no entries and says why. Never raises.
StoredRegisterEntries decodeRegisterEntries(const QByteArray &text);
// The stored text of a list: one compact JSON array, members in their order.
QByteArray encodeRegisterEntries(const QList<nlohmann::ordered_json> &entries);

// A stored element that is no definition (another JSON type, a member of the wrong type, a
// name no value carries). It is kept as it was and written back at its position.
struct KeptRegisterEntry {
    qsizetype position = 0; // in the stored array
    nlohmann::ordered_json entry;
    QString reason;
};

// The definitions of a stored list and the elements kept because they cannot be decoded,
// with a warning naming each kept element.
struct RegisterList {
    QList<ModbusRegisterDefinition001> definitions;
    QList<KeptRegisterEntry> kept;
    QStringList warnings;
};

RegisterList decodeRegisterList(const QList<nlohmann::ordered_json> &entries);
// The entries to store: the definitions in order, each kept element at its old position (or
// at the end when the list has become shorter).
QList<nlohmann::ordered_json> encodeRegisterList(const QList<ModbusRegisterDefinition001> &definitions,
                                                 const QList<KeptRegisterEntry> &kept);

// The list in the preference store.
class RegisterConfigurationStore {
public:
    // Over the application's preference store.
    RegisterConfigurationStore();
    // Over another store (tests); the caller keeps it alive.
    explicit RegisterConfigurationStore(QSettings &store);
    ~RegisterConfigurationStore();

    // The stored list. A stored text that cannot be read gives no entries and the warning
    // naming the key it will be kept under.
    StoredRegisterEntries load();
    // Replaces the stored list and waits until the store has written it; a store that
    // cannot be written raises Exception. A stored text that cannot be read is first kept
    // under its own key (see backupKey), so the save never loses it.
    void save(const QList<nlohmann::ordered_json> &entries);

    // Where an unreadable stored text goes: "<key>_unreadable", or with "_2", "_3", ...
    // appended when that key already holds another text.
    QString backupKey(const QString &text);

private:
    std::unique_ptr<QSettings> m_owned;
    QSettings *m_store = nullptr;
};
