#pragma once

#include "register_tool/modbus_register_tool_service.h"
#include "sensor_interface/sensor_interface.h"

class CommunicationService;
class ConfigManager;

// The register tool's operations on the current interface of the application's
// CommunicationService, the list in the preference store and the templates from the
// register map of the sensor type loaded in the ConfigManager.
class ModbusRegisterToolServiceImpl001 : public ModbusRegisterToolService001 {
public:
    // The objects outlive the service.
    explicit ModbusRegisterToolServiceImpl001(CommunicationService &communication);
    ModbusRegisterToolServiceImpl001(CommunicationService &communication, ConfigManager &definitions);

    QCoro::Task<StoredRegisterEntries> loadRegisterConfigurations() override;
    QCoro::Task<> saveRegisterConfigurations(QList<nlohmann::ordered_json> entries) override;
    QCoro::Task<QList<ModbusRegisterTemplate001>> loadRegisterTemplates() override;

    // Without a current interface these fail with StateError "No sensor interface is
    // connected." (setGatewayMode with the CommunicationService's "Sensor is not selected.").
    QCoro::Task<> setFactoryMode(bool on) override;
    QCoro::Task<> setGatewayMode(int mode) override;
    QCoro::Task<std::optional<ParaValue>> readRegister(int address, ModbusDataType type, int wordCount) override;
    QCoro::Task<> writeRegister(int address, ParaValue value, ModbusDataType type, int wordCount, bool secure) override;

private:
    SensorInterfacePtr _requireSensor() const;

    CommunicationService &m_communication;
    ConfigManager &m_definitions;
};

// The templates of a register map: one per register, in name order (character codes),
// data type by label (uint32 when none matches), access and value format from the parameter
// of the same id (the last of that id): "read" and "write" give read and write access,
// "version" and "datetime" the version and date formats; anything else read/write and standard.
QList<ModbusRegisterTemplate001> registerTemplates(const ModbusConfig &map, const QList<Parameter> &parameters);
