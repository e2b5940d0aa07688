#pragma once

#include "register_tool/register_definition.h"
#include "register_tool/register_store.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

// The register tool's operations: the stored list, the templates of the connected sensor
// type and the device operations. Asynchronous operations only, no state.
class ModbusRegisterToolService001 {
public:
    virtual ~ModbusRegisterToolService001() = default;

    // The stored list; never fails (an unreadable text gives no entries and says why).
    virtual QCoro::Task<StoredRegisterEntries> loadRegisterConfigurations() = 0;
    // Stores the list; completes when the store has taken it, raises when it cannot.
    virtual QCoro::Task<> saveRegisterConfigurations(QList<nlohmann::ordered_json> entries) = 0;
    // The templates of the loaded sensor type, sorted by name; never fails (empty instead).
    virtual QCoro::Task<QList<ModbusRegisterTemplate001>> loadRegisterTemplates() = 0;

    // Enters (true) or leaves (false) the sensor's factory mode.
    virtual QCoro::Task<> setFactoryMode(bool on) = 0;
    // Switches the sensor's gateway mode (1 on, 0 off).
    virtual QCoro::Task<> setGatewayMode(int mode) = 0;
    virtual QCoro::Task<std::optional<ParaValue>> readRegister(int address, ModbusDataType type, int wordCount) = 0;
    virtual QCoro::Task<> writeRegister(int address, ParaValue value, ModbusDataType type, int wordCount,
                                        bool secure) = 0;
};
