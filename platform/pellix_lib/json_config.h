/*
 * Declares the record types and the JsonConfig class that holds one parsed gateway configuration.
 * The constructor does all the parsing. After that the object is read through its getters, and
 * lastError() tells whether the text was usable. Registers are kept in a map keyed by id and data
 * types in a map keyed by type number, while advertised values stay in a vector in file order.
 */
#pragma once

#include "pellix_lib/pellix_types.h"

#include <map>
#include <string>
#include <vector>

// One entry of the "registers" array. A missing key leaves the empty id or 0.
struct PELLIX_API device_register_s {
    std::string id;
    int32_t datatype = 0;
};

// One entry of a data type's "options" array: a numeric value with its label.
struct PELLIX_API data_type_option_s {
    int32_t value = 0;
    std::string label;
    std::string format; // the option's own number format, when it names one
};

// One entry of the "datatypes" array. Its options keep their array order.
struct PELLIX_API data_type_s {
    int32_t type = 0;
    std::vector<data_type_option_s> options;
    std::string format;
};

// One entry of the "advValues" array. Each missing key leaves the default shown.
struct PELLIX_API adv_value_s {
    int32_t index = 0;
    std::string name;
    std::string valueId; // the "id" of the register whose value is advertised
    int32_t unitId = 0;
    bool enabled = false;
};

// A gateway configuration record, built from its JSON text:
//   {"bluetoothData": {
//      "gateway": {"name", "location", "version": "1.2.3", "cfgid",
//                  "advertising": {"interval", "encrypted", "srtype", "update"},
//                  "connection": {"encrypted", "cp": {"minCi", "maxCi", "slaveLat", "conTout"}}},
//      "advValues": [{"index", "name", "valueId", "unitId", "enabled"}],
//      "registers": [{"id", "datatype"}],
//      "datatypes": [{"type", "options": [{"value", "label", "format"}], "format"}]}}
// lastError() is 0 when the text was usable: valid JSON with "bluetoothData"."gateway"
// holding an integer "cfgid"; every other key is optional.
class PELLIX_API JsonConfig {
public:
    static constexpr const char *TAG = "JsonConfig";

    // Key names of the JSON text. Some of them, such as "encrypted", "name" and "format", repeat
    // because they are looked up in different objects.
    static constexpr const char *JN_BluetoothData = "bluetoothData";
    static constexpr const char *JN_GateWay = "gateway";
    static constexpr const char *JN_GateWayName = "name";
    static constexpr const char *JN_GateWayLocation = "location";
    static constexpr const char *JN_GateWayCfgVer = "version";
    static constexpr const char *JN_GateWayConfigId = "cfgid";
    static constexpr const char *JN_GateWayAdvertising = "advertising";
    static constexpr const char *JN_GateWayAdvInterval = "interval";
    static constexpr const char *JN_GateWayAdvEncrypted = "encrypted";
    static constexpr const char *JN_GateWayAdvScanResponseType = "srtype";
    static constexpr const char *JN_GateWayAdvUpdateInterval = "update";
    static constexpr const char *JN_GateWayConnectionCfg = "connection";
    static constexpr const char *JN_GateWayConEncrypted = "encrypted";
    static constexpr const char *JN_GateWayConParams = "cp";
    static constexpr const char *JN_CpMinCi = "minCi";
    static constexpr const char *JN_CpMaxCi = "maxCi";
    static constexpr const char *JN_CpSlaveLat = "slaveLat";
    static constexpr const char *JN_CpConTout = "conTout";
    static constexpr const char *JN_AdvValues = "advValues";
    static constexpr const char *JN_AdvValIndex = "index";
    static constexpr const char *JN_AdvValName = "name";
    static constexpr const char *JN_AdvValValueId = "valueId";
    static constexpr const char *JN_AdvValUnitId = "unitId";
    static constexpr const char *JN_AdvValEnabled = "enabled";
    static constexpr const char *JN_Registers = "registers";
    static constexpr const char *JN_RegValueId = "id";
    static constexpr const char *JN_RegDataType = "datatype";
    static constexpr const char *JN_DataTypes = "datatypes";
    static constexpr const char *JN_DtType = "type";
    static constexpr const char *JN_DtOptions = "options";
    static constexpr const char *JN_DtValue = "value";
    static constexpr const char *JN_DtLabel = "label";
    static constexpr const char *JN_DtFormat = "format";
    // Defined in the source with seven entries, the last of them an empty string.
    static const char *const JN_DtNames[7];

    // Parse results of lastError().
    static constexpr int32_t ErrNone = 0;
    // Each code names the first check that failed, in the constructor's order: parse, gateway
    // object, config id, then any bad value.
    static constexpr int32_t ErrNotJson = -1;
    static constexpr int32_t ErrNoGateway = -2;
    static constexpr int32_t ErrNoConfigId = -3;
    static constexpr int32_t ErrBadValue = -4;

    // Parses at once. Malformed JSON, missing required keys and bad values are reported through
    // lastError() rather than thrown.
    explicit JsonConfig(const std::string &json);
    // Copies are member-wise, so a copy holds its own strings and maps.
    JsonConfig(const JsonConfig &other) = default;
    JsonConfig &operator=(const JsonConfig &other) = default;
    ~JsonConfig();

    // These pointers come from the stored strings' c_str(). They stay valid while this object
    // lives and is not assigned to.
    const char *gatewayNameId() const { return m_gatewayName.c_str(); }
    const char *gatewayLocationId() const { return m_gatewayLocation.c_str(); }
    const char *cfgVersion() const { return m_cfgVersion.c_str(); }
    // The version text packed one byte per part, so versions whose parts stay below 256 compare as
    // plain numbers.
    uint32_t cfgVersionUint() const { return m_cfgVersionUint; }
    uint32_t configId() const { return m_configId; }
    int32_t advInterval() const { return m_advInterval; }
    bool advEncrypted() const { return m_advEncrypted; }
    uint8_t advLegScanResponseType() const { return m_advLegScanResponseType; }
    int32_t advUpdateInterval() const { return m_advUpdateInterval; }
    uint16_t cpMinInterval_ms() const { return m_cpMinInterval; }
    uint16_t cpMaxInterval_ms() const { return m_cpMaxInterval; }
    uint16_t cpSlaveLatency() const { return m_cpSlaveLatency; }
    uint16_t cpConnectionTimeout_ms() const { return m_cpConnectionTimeout; }
    int32_t lastError() const { return m_lastError; }
    const std::map<std::string, device_register_s> &deviceRegisters() const { return m_deviceRegisters; }
    const std::map<int32_t, data_type_s> &dataTypeMap() const { return m_dataTypes; }
    const std::vector<adv_value_s> &advValues() const { return m_advValues; }

private:
    std::string m_gatewayName;
    std::string m_gatewayLocation;
    std::string m_cfgVersion;
    uint32_t m_cfgVersionUint = 0;
    uint32_t m_configId = 0;
    int32_t m_advInterval = 0;
    bool m_advEncrypted = false;
    uint8_t m_advLegScanResponseType = 0;
    int32_t m_advUpdateInterval = 0;
    uint16_t m_cpMinInterval = 0;
    uint16_t m_cpMaxInterval = 0;
    uint16_t m_cpSlaveLatency = 0;
    uint16_t m_cpConnectionTimeout = 0;
    uint8_t m_connectionEncrypted = 0;
    // Starts at ErrNotJson. Each return path of the constructor overwrites it.
    int32_t m_lastError = ErrNotJson;
    // std::map keeps the ids sorted, so iteration runs in id order, not file order.
    std::map<std::string, device_register_s> m_deviceRegisters;
    // Iterates in ascending type-number order.
    std::map<int32_t, data_type_s> m_dataTypes;
    // Kept in file order, duplicates included.
    std::vector<adv_value_s> m_advValues;
};
