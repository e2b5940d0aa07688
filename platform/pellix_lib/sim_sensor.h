#pragma once

#include "pellix_lib/pellix_types.h"

#include <map>
#include <optional>

namespace pellix_sim {

// The sensor behind a simulated gateway: holding registers answering Modbus requests,
// the authentication status register and the guarded command registers.
class SimSensor {
public:
    static constexpr uint16_t kAuthStatusRegister = 4502;
    static constexpr uint16_t kFactoryModeRegister = 64444;
    static constexpr uint16_t kRestartRegister = 64448;
    static constexpr uint16_t kBootRestartRegister = 64452;
    static constexpr uint16_t kFactoryDefaultsRegister = 2112;
    static constexpr uint16_t kGatewayModeRegister = 65500;

    // Modbus exception codes.
    static constexpr uint8_t kIllegalFunction = 1;
    static constexpr uint8_t kIllegalDataAddress = 2;
    static constexpr uint8_t kIllegalDataValue = 3;

    struct Answer {
        uint8_t exception = 0; // 0: normal answer
        DATA_ARRAY data;       // read: register bytes, high byte first; write: address and count
    };

    uint8_t unitId = 1;
    std::optional<uint32_t> guardMask;
    std::map<uint16_t, uint16_t> registers;
    std::map<uint16_t, uint16_t> initialRegisters;
    bool masterPinSet = false;
    bool userPinSet = false;
    bool authLocked = false;
    uint16_t remainingLockSeconds = 0;
    bool factoryMode = false;
    int restarts = 0;
    uint32_t gatewayMode = 0;

    uint32_t authStatus() const;
    Answer handle(int fc, uint16_t address, uint16_t count, const DATA_ARRAY &data);

    void setU32(uint16_t address, uint32_t value);

private:
    Answer read(uint16_t address, uint16_t count) const;
    Answer write(uint16_t address, uint16_t count, const DATA_ARRAY &data);
    Answer guardedCommand(uint16_t address, const DATA_ARRAY &data);
    std::optional<uint32_t> factoryCode() const;
};

} // namespace pellix_sim
