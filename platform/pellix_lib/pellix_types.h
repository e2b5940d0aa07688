#pragma once

// Types of the gateway library's interface (simulated: see pellix_simulation.h).

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#define PELLIX_API __attribute__((visibility("default")))

using DATA_ARRAY = std::vector<uint8_t>;

// Answer codes of file transfers.
enum ft_response : uint8_t {
    FT_RESP_ACCEPTED = 0,
    FT_RESP_REJECTED = 1,
    FT_RESP_CRC_ERROR = 2,
    FT_RESP_SIZE_ERROR = 3,
    FT_RESP_COMPLETE = 4,
    FT_RESP_CANCELED = 5,
    FT_RESP_NOT_SUPPORTED = 6,
    FT_RESP_NONE = 255,
};

// Status of a file operation (request, deletion).
enum ft_status_code : uint8_t {
    FT_STATUS_FOUND = 0,
    FT_STATUS_NOT_FOUND = 1,
    FT_STATUS_ERROR = 2,
    FT_STATUS_NONE = 255,
};

// Password state of the connected gateway.
enum remote_pw_status : uint8_t {
    REMOTE_PW_UNDETERMINED = 0,
    REMOTE_PW_NONE = 1,
    REMOTE_PW_SET = 2,
};

// Encoding of a generated private key.
enum ssl_fmt_type_t : int {
    SSL_FMT_PEM = 0,
    SSL_FMT_DER = 1,
};

// Device states reported through onDeviceStateChanged.
enum pellix_device_state : int {
    PELLIX_STATE_INITIALIZED = 1,
    PELLIX_STATE_IDLE = 2,
    PELLIX_STATE_SCANNING = 3,
    PELLIX_STATE_CONNECTING = 4,
    PELLIX_STATE_CONNECTED = 5,
};

// TLS states reported through onTlsStatus.
enum pellix_tls_state : int {
    PELLIX_TLS_IDLE = 0,
    PELLIX_TLS_WAIT4CERT = 1,
    PELLIX_TLS_WAIT4HELLO = 2,
    PELLIX_TLS_WAIT4HASH = 3,
    PELLIX_TLS_HANDSHAKE_COMPLETE = 4,
    PELLIX_TLS_REJECTED = 5,
    PELLIX_TLS_TIMEOUT = 6,
    PELLIX_TLS_ERROR = 7,
};

// Verdicts reported through onPasswordResponse.
enum pellix_password_verdict : int {
    PELLIX_PW_INVALID = 0,
    PELLIX_PW_ACCEPTED = 1,
    PELLIX_PW_DECLINED = 2,
    PELLIX_PW_ERROR = 3,
};

// One advertising report of a scan.
struct ble_scan_data_t {
    std::string macAddress;
    int rssi = 0;
    DATA_ARRAY advertisingData;
};

// Control block of a file transfer.
struct file_ctrl_blk {
    int handle = 0;
    std::string fileName;
    uint64_t fileSize = 0;
    int64_t startTsc = 0; // time stamp at the start, in the library's units (microseconds)
};

// Information record that a gateway sends after a connection (19 bytes, little-endian).
#pragma pack(push, 1)
struct pellix_remote_info_t {
    uint8_t StructVersion;
    uint8_t AdvVersion;
    uint8_t ExtAdvVersion;
    uint32_t PellixVersion;
    uint32_t DeviceVersion;
    uint32_t ModbusVersion;
    uint32_t Flags;
};
#pragma pack(pop)
static_assert(sizeof(pellix_remote_info_t) == 19, "remote information record is 19 bytes");

// The file service of a connection; file transfers need it registered.
class PELLIX_API FileEndpoint {
public:
    explicit FileEndpoint(uint32_t id) : m_id(id) {}
    uint32_t id() const { return m_id; }

private:
    uint32_t m_id;
};
