// The gateway library's application and security callbacks, raised as events on
// "pellix/event", and the gateway configurations kept per configuration id.
#include "lib_pellix_plugin/lib_pellix_plugin.h"

#include <cjson/cJSON.h>

using plugin_api::ByteArray;
using plugin_api::EncodableMap;
using plugin_api::EncodableValue;

namespace lib_pellix {

namespace {

// {"gateways":[...]} of the gateway texts that are valid JSON, printed without blanks.
std::string gatewayListJson(const std::list<std::string> &gateways)
{
    // Each entry is parsed on its own, so one malformed gateway text is logged and skipped while
    // the rest still reach the list; an empty input gives {"gateways":[]}.
    cJSON *array = cJSON_CreateArray();
    for (const std::string &entry : gateways) {
        const char *end = nullptr;
        // With the last argument false, text after the first complete JSON value is accepted; on
        // failure end points at where parsing stopped.
        cJSON *parsed = cJSON_ParseWithOpts(entry.c_str(), &end, false);
        if (!parsed) {
            PELLIX_PLUGIN_LOG(kLogError, "cJSON_Parse() failed");
            // The remaining text is only logged when the parser has set end.
            if (end)
                PELLIX_PLUGIN_LOG(kLogError, "cJSON_Parse() failed: %s", end);
            PELLIX_PLUGIN_LOG(kLogError, "Device: %s", entry.c_str());
            continue;
        }
        // The array takes ownership of the parsed item, so deleting root below frees every entry.
        cJSON_AddItemToArray(array, parsed);
    }
    cJSON *root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, "gateways", array);
    char *printed = cJSON_PrintUnformatted(root);
    // If printing fails, the event still carries a well-formed empty list.
    std::string out = printed ? printed : "{\"gateways\":[]}";
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

// Serialises the remote info fields under their own names, on one line without blanks, for the
// onConfigRemoteInfoReceived event; the last four are cast to unsigned 32-bit before cJSON stores
// them as numbers.
std::string remoteInfoJson(const pellix_remote_info_t &info)
{
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "StructVersion", info.StructVersion);
    cJSON_AddNumberToObject(root, "AdvVersion", info.AdvVersion);
    cJSON_AddNumberToObject(root, "ExtAdvVersion", info.ExtAdvVersion);
    cJSON_AddNumberToObject(root, "PellixVersion", static_cast<uint32_t>(info.PellixVersion));
    cJSON_AddNumberToObject(root, "DeviceVersion", static_cast<uint32_t>(info.DeviceVersion));
    cJSON_AddNumberToObject(root, "ModbusVersion", static_cast<uint32_t>(info.ModbusVersion));
    cJSON_AddNumberToObject(root, "Flags", static_cast<uint32_t>(info.Flags));
    char *printed = cJSON_PrintUnformatted(root);
    std::string out = printed ? printed : "{}";
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Gateway configurations

bool LibPellixPluginCApi::addConfigJsonString(const std::string &json)
{
    // Parses the text into a JsonConfig; a text with a parse error is neither stored nor handed to
    // the library, and the caller gets false.
    PELLIX_PLUGIN_LOG(kLogDebug, "addConfigJsonString()");
    auto config = std::make_unique<JsonConfig>(json);
    if (config->lastError() != 0) {
        PELLIX_PLUGIN_LOG(kLogError, "Error parsing JSON config");
        return false;
    }
    // The id inside the configuration keys the stored text; onConnected later finds it through
    // getConfigId of the device address.
    const uint32_t id = config->configId();
    {
        // Stored under the lock because onConnected reads the map from a library thread.
        std::lock_guard lock(m_mutex);
        configJsonById.emplace(id, json); // a text stored first for the id stays
    }
    addConfig(id, config.release()); // the library owns the record from here on
    return true;
}

// Looks up the stored text for the device's configuration id and initializes the library with it;
// with no text stored it only logs, and the event is raised either way.
void LibPellixPluginCApi::onConnected(const std::string &macAddress)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onConnected: %s", macAddress.c_str());
    const uint32_t id = getConfigId(macAddress);
    std::optional<std::string> config;
    {
        // The text is copied out under the lock so that initialize runs with the lock released.
        std::lock_guard lock(m_mutex);
        auto it = configJsonById.find(id);
        if (it != configJsonById.end())
            config = it->second;
    }
    if (config)
        initialize(*config);
    else
        PELLIX_PLUGIN_LOG(kLogError, "No configuration found for device: %s", macAddress.c_str());
    // Any remote core version from an earlier link is dropped; it reads 0 until
    // onConfigRemoteInfoReceived stores the new one.
    remoteCoreVersion.store(0);
    raiseEvent("onConnected", EncodableMap{{textValue("macAddress"), EncodableValue(macAddress)}});
}

// ---------------------------------------------------------------------------------------
// Application interface callbacks

void LibPellixPluginCApi::onDisconnected(const std::string &macAddress)
{
    // Raises the event first and only then unregisters the file endpoint registered when the
    // device reached the connected state.
    PELLIX_PLUGIN_LOG(kLogDebug, "onDisconnected: %s", macAddress.c_str());
    raiseEvent("onDisconnected", EncodableMap{{textValue("macAddress"), EncodableValue(macAddress)}});
    unregisterFileEndpoint();
}

void LibPellixPluginCApi::onConnectionUpdated()
{
    // Only logged at information level; no event goes to the application.
    PELLIX_PLUGIN_LOG(kLogInfo, "onConnectionUpdated");
}

void LibPellixPluginCApi::onMtuSizeChanged()
{
    PELLIX_PLUGIN_LOG(kLogInfo, "onMtuSizeChanged");
}

void LibPellixPluginCApi::onError(int code, const std::string &text)
{
    PELLIX_PLUGIN_LOG(kLogError, "onError: %d, %s", code, text.c_str());
    // The application names a link's end by the error reported right before it.
    raiseEvent("onError", EncodableMap{{textValue("code"), EncodableValue(int32_t(code))},
                                       {textValue("text"), EncodableValue(text)}});
}

// Reaching PELLIX_STATE_CONNECTED registers the file endpoint before the event; every state
// change, connected or not, is raised as "onStatus" with the text under "stateString".
void LibPellixPluginCApi::onDeviceStateChanged(const std::string &macAddress, int state, const std::string &stateText)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onDeviceStateChanged: %s, %d, %s", macAddress.c_str(), state, stateText.c_str());
    if (state == PELLIX_STATE_CONNECTED)
        registerFileEndpoint(getFileEndpoint());
    raiseEvent("onStatus", EncodableMap{{textValue("macAddress"), EncodableValue(macAddress)},
                                        {textValue("state"), EncodableValue(int32_t(state))},
                                        {textValue("stateString"), EncodableValue(stateText)}});
}

// The count logged is of all entries received, including any that gatewayListJson drops as invalid
// JSON.
void LibPellixPluginCApi::onDeviceList(const std::list<std::string> &gateways)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onDeviceList[%lu]", static_cast<unsigned long>(gateways.size()));
    raiseEvent("onDeviceList", EncodableMap{{textValue("deviceListJson"), EncodableValue(gatewayListJson(gateways))}});
}

// Scan records are only logged as an error and raise no event.
void LibPellixPluginCApi::onDeviceList(std::list<ble_scan_data_t> &)
{
    PELLIX_PLUGIN_LOG(kLogError, "onDeviceList(std::list<ble_scan_data_t> &) - Not implemented yet");
}

void LibPellixPluginCApi::onModbusResponse(int id, int fc, int regAddr, DATA_ARRAY &data)
{
    PELLIX_PLUGIN_LOG(kLogError, "onModbusResponse(int, int, int, DATA_ARRAY &) - Not implemented yet");
    // The event carries the bytes as a byte array and their count, widened to 64 bits, under
    // "length".
    raiseEvent("onModbusResponse", EncodableMap{{textValue("id"), EncodableValue(int32_t(id))},
                                                {textValue("fc"), EncodableValue(int32_t(fc))},
                                                {textValue("regAddr"), EncodableValue(int32_t(regAddr))},
                                                {textValue("length"), EncodableValue(int64_t(data.size()))},
                                                {textValue("data"), EncodableValue(ByteArray(data))}});
}

void LibPellixPluginCApi::onModbusResponseJson(const std::string &response)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onModbusResponseJson: %s", response.c_str());
    raiseEvent("onModbusResponseJson", EncodableMap{{textValue("json"), EncodableValue(response)}});
}

void LibPellixPluginCApi::onConfigReceived(const std::string &config)
{
    // The configuration text itself is not written into the error log: its id and size are.
    const JsonConfig record(config);
    // The text is parsed only to log its id and size; an unreadable text is still forwarded
    // unchanged in the event.
    if (record.lastError() == 0)
        PELLIX_PLUGIN_LOG(kLogError, "onConfigReceived: config id %u, size %zu", record.configId(), config.size());
    else
        PELLIX_PLUGIN_LOG(kLogError, "onConfigReceived: unreadable config, size %zu", config.size());
    raiseEvent("onConfigReceived", EncodableMap{{textValue("json"), EncodableValue(config)}});
}

void LibPellixPluginCApi::onConfigRemoteInfoReceived(const pellix_remote_info_t &info)
{
    const uint32_t pellixVersion = info.PellixVersion;
    PELLIX_PLUGIN_LOG(kLogInfo, "Received remote info Ver: %08X", pellixVersion);
    // Stored atomically so that other threads can read it without taking the lock.
    remoteCoreVersion.store(pellixVersion);
    raiseEvent("onConfigRemoteInfoReceived", EncodableMap{{textValue("json"), EncodableValue(remoteInfoJson(info))}});
}

// ---------------------------------------------------------------------------------------
// Security interface callbacks

void LibPellixPluginCApi::onPrivateKeyGenerated(const DATA_ARRAY &keyBytes)
{
    PELLIX_PLUGIN_LOG(kLogInfo, "Received private key of size: %zu", keyBytes.size());
    // The event with the key bytes is raised even when the library refuses the key; the failure
    // only shows in the log.
    if (!setPrivateRsaKey(keyBytes))
        PELLIX_PLUGIN_LOG(kLogError, "Failed to set private key!");
    raiseEvent("onPrivateKeyGenerated", EncodableMap{{textValue("keyBin"), EncodableValue(ByteArray(keyBytes))}});
}

void LibPellixPluginCApi::onCertificateGenerated(const DATA_ARRAY &certificate)
{
    PELLIX_PLUGIN_LOG(kLogInfo, "Generated certificate of size: %zu", certificate.size());
    // Only the certificate size is logged; its bytes go out in the event under "certBin".
    raiseEvent("onCertificateGenerated", EncodableMap{{textValue("certBin"), EncodableValue(ByteArray(certificate))}});
}

void LibPellixPluginCApi::onTlsStatus(int status, const std::string &statusText, int errorCode,
                                      const std::string &errorText)
{
    PELLIX_PLUGIN_LOG(kLogInfo, "TLS Status: %d, %s, Error Code: %d, %s", status, statusText.c_str(), errorCode,
                      errorText.c_str());
    // Event keys differ from the parameter names: tlsStatus, statusString, errCode and
    // errorString.
    raiseEvent("onTlsStatus", EncodableMap{{textValue("tlsStatus"), EncodableValue(int32_t(status))},
                                           {textValue("statusString"), EncodableValue(statusText)},
                                           {textValue("errCode"), EncodableValue(int32_t(errorCode))},
                                           {textValue("errorString"), EncodableValue(errorText)}});
}

void LibPellixPluginCApi::onPasswordRequest()
{
    PELLIX_PLUGIN_LOG(kLogInfo, "Password request received");
    // A request has no fields, so the event's argument is null rather than an empty map.
    raiseEvent("onPasswordRequest", std::nullopt);
}

void LibPellixPluginCApi::onPasswordResponse(int status, const std::string &message)
{
    PELLIX_PLUGIN_LOG(kLogInfo, "Password response received: %d, %s", status, message.c_str());
    // The remote password state and the secure-link flag are queried from the library when the
    // response arrives, not taken from the callback.
    const int32_t remoteState = static_cast<int32_t>(passwordStatus());
    const bool secure = isSecureConnection();
    raiseEvent("onPasswordResponse", EncodableMap{{textValue("status"), EncodableValue(int32_t(status))},
                                                  {textValue("message"), EncodableValue(message)},
                                                  {textValue("remoteState"), EncodableValue(remoteState)},
                                                  {textValue("isSecureConnection"), EncodableValue(secure)}});
}

} // namespace lib_pellix
