/*
 * Parses a gateway configuration JSON text into JsonConfig's fields. The constructor checks the
 * root, the gateway object and its config id in turn, and stops at the first failure with that
 * check's error code. After that it reads each optional key with valueOr, which falls back to a
 * default for missing or null keys and turns a mistyped or out-of-range value into BadValue.
 * member lets lookups chain through absent objects, because a missing object reads as null and
 * yields only fallbacks.
 */
#include "pellix_lib/json_config.h"

#include "qr_utils/json_bounded.h"

#include "pellix_lib/json_number.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using nlohmann::json;

const char *const JsonConfig::JN_DtNames[7] = {"flow", "temperature", "velocity", "consumption", "pressure", "length", ""};

namespace {

// Thrown by valueOr and caught only in the constructor, which turns it into ErrBadValue.
struct BadValue {};

template<typename T>
T valueOr(const json &object, const char *key, T fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    try {
        // Numbers other than bool go through checkedNumber together with the key. Bool and strings
        // use the plain json conversion, so a number given for a string key throws.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
            return pellix_sim::checkedNumber<T>(*it, key);
        else
            return it->get<T>();
    } catch (const json::exception &) {
        throw BadValue{};
    } catch (const std::out_of_range &) {
        throw BadValue{};
    }
}

const json &member(const json &object, const char *key)
{
    // A shared null value, because the returned reference must outlive the call. Iterating a null
    // json yields no elements, so an absent array produces an empty list.
    static const json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// "1.2.3" -> 0x01020300; missing parts count as 0.
uint32_t versionNumber(const std::string &text)
{
    unsigned parts[4] = {0, 0, 0, 0};
    std::sscanf(text.c_str(), "%u.%u.%u-%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    // Each part is masked to one byte: "2.10.4-7" gives 0x020A0407, and a part of 300 keeps only
    // 300 & 0xFF = 44.
    return (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFF) << 8 | (parts[3] & 0xFF);
}

} // namespace

JsonConfig::JsonConfig(const std::string &text)
{
    const json root = parseJsonWithinOrDiscarded<json>(text);
    if (root.is_discarded() || !root.is_object()) {
        m_lastError = ErrNotJson;
        return;
    }
    const json &data = member(root, JN_BluetoothData);
    const json &gateway = member(data, JN_GateWay);
    if (!gateway.is_object()) {
        m_lastError = ErrNoGateway;
        return;
    }
    const json &id = member(gateway, JN_GateWayConfigId);
    // Rejects ids outside 0..UINT32_MAX before get<uint32_t>, since uint32_t cannot hold them.
    if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() > UINT32_MAX) {
        m_lastError = ErrNoConfigId;
        return;
    }
    try {
        m_configId = id.get<uint32_t>();
        m_gatewayName = valueOr<std::string>(gateway, JN_GateWayName, "");
        m_gatewayLocation = valueOr<std::string>(gateway, JN_GateWayLocation, "");
        m_cfgVersion = valueOr<std::string>(gateway, JN_GateWayCfgVer, "");
        m_cfgVersionUint = versionNumber(m_cfgVersion);
        const json &adv = member(gateway, JN_GateWayAdvertising);
        m_advInterval = valueOr<int32_t>(adv, JN_GateWayAdvInterval, 0);
        m_advEncrypted = valueOr<bool>(adv, JN_GateWayAdvEncrypted, false);
        m_advLegScanResponseType = valueOr<uint8_t>(adv, JN_GateWayAdvScanResponseType, 0);
        m_advUpdateInterval = valueOr<int32_t>(adv, JN_GateWayAdvUpdateInterval, 0);
        const json &connection = member(gateway, JN_GateWayConnectionCfg);
        m_connectionEncrypted = valueOr<bool>(connection, JN_GateWayConEncrypted, false) ? 1 : 0;
        const json &cp = member(connection, JN_GateWayConParams);
        m_cpMinInterval = valueOr<uint16_t>(cp, JN_CpMinCi, 0);
        m_cpMaxInterval = valueOr<uint16_t>(cp, JN_CpMaxCi, 0);
        m_cpSlaveLatency = valueOr<uint16_t>(cp, JN_CpSlaveLat, 0);
        m_cpConnectionTimeout = valueOr<uint16_t>(cp, JN_CpConTout, 0);

        for (const json &v : member(data, JN_AdvValues)) {
            adv_value_s value;
            value.index = valueOr<int32_t>(v, JN_AdvValIndex, 0);
            value.name = valueOr<std::string>(v, JN_AdvValName, "");
            value.valueId = valueOr<std::string>(v, JN_AdvValValueId, "");
            value.unitId = valueOr<int32_t>(v, JN_AdvValUnitId, 0);
            value.enabled = valueOr<bool>(v, JN_AdvValEnabled, false);
            m_advValues.push_back(value);
        }
        for (const json &r : member(data, JN_Registers)) {
            device_register_s reg;
            reg.id = valueOr<std::string>(r, JN_RegValueId, "");
            reg.datatype = valueOr<int32_t>(r, JN_RegDataType, 0);
            // A repeated register id replaces the earlier entry, so the last one in the array
            // wins. The same holds for repeated type numbers below.
            m_deviceRegisters[reg.id] = reg;
        }
        for (const json &t : member(data, JN_DataTypes)) {
            data_type_s type;
            type.type = valueOr<int32_t>(t, JN_DtType, 0);
            type.format = valueOr<std::string>(t, JN_DtFormat, "");
            for (const json &o : member(t, JN_DtOptions))
                type.options.push_back({valueOr<int32_t>(o, JN_DtValue, 0), valueOr<std::string>(o, JN_DtLabel, ""),
                                        valueOr<std::string>(o, JN_DtFormat, "")});
            m_dataTypes[type.type] = type;
        }
    } catch (const BadValue &) {
        // Fields and entries read before the bad value keep what was stored in them. Only
        // lastError marks the record as failed.
        m_lastError = ErrBadValue;
        return;
    }
    // Set only after every field has been read.
    m_lastError = ErrNone;
}

JsonConfig::~JsonConfig() = default;
