/*
 * Simulates a sensor's Modbus register set: handle dispatches by function code to read or write,
 * and each returns either data bytes or an exception code. Plain reads and writes go through the
 * registers map. The two auth status words are computed from the pin and lock flags, and a few
 * addresses act as commands instead of storage. Guarded commands need a four-word image, checked
 * against guardMask when one is set. Factory defaults and factory mode compare against the factory
 * code held in registers 0 and 1.
 */
#include "pellix_lib/sim_sensor.h"

namespace pellix_sim {

namespace {

// Word index counts 16-bit words, high byte first, so the caller must supply at least 2*index+2
// bytes; bytes 0x12, 0x34 give 0x1234.
uint16_t wordAt(const DATA_ARRAY &data, size_t index)
{
    return static_cast<uint16_t>(data[2 * index] << 8 | data[2 * index + 1]);
}

SimSensor::Answer exception(uint8_t code)
{
    SimSensor::Answer a;
    a.exception = code;
    return a;
}

// Answers a write with the start address and then the word count, each high byte first.
SimSensor::Answer writeEcho(uint16_t address, uint16_t count)
{
    SimSensor::Answer a;
    a.data = {uint8_t(address >> 8), uint8_t(address), uint8_t(count >> 8), uint8_t(count)};
    return a;
}

} // namespace

// Bit 0 is the master pin, bit 1 the user pin, bit 3 the lock, and the remaining seconds start at
// bit 16; master set, locked, 30 s left gives 0x001E0009.
uint32_t SimSensor::authStatus() const
{
    return (masterPinSet ? 1u : 0u) | (userPinSet ? 2u : 0u) | (authLocked ? 8u : 0u) |
           (static_cast<uint32_t>(remainingLockSeconds) << 16);
}

// The high word goes at address and the low word at the next one.
void SimSensor::setU32(uint16_t address, uint32_t value)
{
    registers[address] = static_cast<uint16_t>(value >> 16);
    registers[static_cast<uint16_t>(address + 1)] = static_cast<uint16_t>(value);
}

// Register 0 holds the high word; empty if either register is absent.
std::optional<uint32_t> SimSensor::factoryCode() const
{
    auto hi = registers.find(0);
    auto lo = registers.find(1);
    if (hi == registers.end() || lo == registers.end())
        return std::nullopt;
    return static_cast<uint32_t>(hi->second) << 16 | lo->second;
}

SimSensor::Answer SimSensor::handle(int fc, uint16_t address, uint16_t count, const DATA_ARRAY &data)
{
    switch (fc) {
    case 3:
    case 4:
        return read(address, count);
    case 6:
        // Function 6 carries exactly one word, and the count argument is replaced by 1.
        if (data.size() != 2)
            return exception(kIllegalDataValue);
        return write(address, 1, data);
    case 16:
        return write(address, count, data);
    default:
        return exception(kIllegalFunction);
    }
}

SimSensor::Answer SimSensor::read(uint16_t address, uint16_t count) const
{
    if (count < 1 || count > 125)
        return exception(kIllegalDataValue);
    Answer answer;
    const uint32_t auth = authStatus();
    // A single unmapped address fails the whole read, so no partial data is returned.
    for (uint32_t a = address; a < uint32_t(address) + count; ++a) {
        uint16_t value;
        if (a == kAuthStatusRegister) {
            value = static_cast<uint16_t>(auth >> 16);
        } else if (a == kAuthStatusRegister + 1u) {
            value = static_cast<uint16_t>(auth);
        } else {
            auto it = registers.find(static_cast<uint16_t>(a));
            if (it == registers.end())
                return exception(kIllegalDataAddress);
            value = it->second;
        }
        answer.data.push_back(static_cast<uint8_t>(value >> 8));
        answer.data.push_back(static_cast<uint8_t>(value));
    }
    return answer;
}

SimSensor::Answer SimSensor::write(uint16_t address, uint16_t count, const DATA_ARRAY &data)
{
    if (count < 1 || count > 123 || data.size() != size_t(count) * 2)
        return exception(kIllegalDataValue);
    // These command addresses accept only four-word images, whatever else the request holds.
    if (address == kFactoryModeRegister || address == kRestartRegister || address == kBootRestartRegister)
        return count == 4 ? guardedCommand(address, data) : exception(kIllegalDataValue);
    if (address == kFactoryDefaultsRegister && count == 2) {
        const uint32_t value = uint32_t(wordAt(data, 0)) << 16 | wordAt(data, 1);
        // An absent factory code never matches, so the reset is refused.
        if (factoryCode() != value)
            return exception(kIllegalDataValue);
        registers = initialRegisters;
        return writeEcho(address, count);
    }
    if (address == kGatewayModeRegister && count == 2) {
        gatewayMode = uint32_t(wordAt(data, 0)) << 16 | wordAt(data, 1);
        return writeEcho(address, count);
    }
    // Every address is checked before any is written, so a rejected write changes nothing; the
    // auth status words can't be written.
    for (uint32_t a = address; a < uint32_t(address) + count; ++a) {
        if (a == kAuthStatusRegister || a == kAuthStatusRegister + 1u || !registers.count(static_cast<uint16_t>(a)))
            return exception(kIllegalDataAddress);
    }
    for (uint16_t i = 0; i < count; ++i)
        registers[static_cast<uint16_t>(address + i)] = wordAt(data, i);
    return writeEcho(address, count);
}

// The image of a guarded write: value bits 0-15, value bits 16-31, check bits 0-15, check
// bits 16-31, each word high byte first; check = register in both halves ^ value ^ mask.
SimSensor::Answer SimSensor::guardedCommand(uint16_t address, const DATA_ARRAY &data)
{
    // Here the first word is the low half, unlike the other 32-bit writes; for address 0x0010 the
    // check is 0x00100010 ^ value ^ mask.
    const uint32_t value = wordAt(data, 0) | uint32_t(wordAt(data, 1)) << 16;
    const uint32_t check = wordAt(data, 2) | uint32_t(wordAt(data, 3)) << 16;
    // Without a mask the check words are ignored.
    if (guardMask) {
        const uint32_t expected = (uint32_t(address) << 16 | address) ^ value ^ *guardMask;
        if (check != expected)
            return exception(kIllegalDataValue);
    }
    if (address == kFactoryModeRegister) {
        const auto code = factoryCode();
        if (!code)
            return exception(kIllegalDataValue);
        // The code itself enters factory mode and its bitwise complement leaves it.
        if (value == *code)
            factoryMode = true;
        else if (value == ~*code)
            factoryMode = false;
        else
            return exception(kIllegalDataValue);
    } else {
        // Both restart addresses count a restart and leave factory mode.
        ++restarts;
        factoryMode = false;
    }
    return writeEcho(address, 4);
}

} // namespace pellix_sim
