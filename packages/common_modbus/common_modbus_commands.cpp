// The guarded write of CommonModbus and the device commands built on it or on
// the plain 32-bit writes: factory mode, factory defaults, restarts, gateway mode.

#include "common_modbus/common_modbus.h"

#include "common_modbus/modbus_settings.h"
#include "modbus_client/modbus_element.h"
#include "qr_utils/errors.h"

using namespace std::chrono_literals;

namespace {

// Each guarded target below is the first of the four registers that writeSecureRegister fills.
constexpr int factoryModeRegister = 64444;
constexpr int resetRegister = 64448;
constexpr int resetToBootRegister = 64452;
constexpr int factoryDefaultsRegister = 2112;
constexpr int gatewayModeRegister = 65500;
// The sensor reports its factory-mode code in holding registers 0 and 1.
constexpr int factoryModeCodeRegister = 0;

} // namespace

QByteArray CommonModbus::secureRegisterImage(int address, std::uint32_t value, std::uint32_t guardMask)
{
    const std::uint32_t r = static_cast<std::uint32_t>(address) & 0xFFFF;
    // The register's low 16 bits fill both halves. For address 64444 (0xFBBC) and value
    // 0x12345678: 0xFBBCFBBC XOR 0x12345678 = 0xE988ADC4, which is then XORed with the guard mask.
    const std::uint32_t check = ((r << 16) | r) ^ value ^ guardMask;
    // The words are appended as they are, so the image is the same on every word order.
    ModbusStreamWriter writer;
    // The low word comes before the high word for both value and check. For value 0x12345678 the
    // first two words are 0x5678 and 0x1234.
    writer.writeWords({static_cast<quint16>(value & 0xFFFF), static_cast<quint16>(value >> 16),
                       static_cast<quint16>(check & 0xFFFF), static_cast<quint16>(check >> 16)});
    return writer.getBytes();
}

QCoro::Task<> CommonModbus::writeSecureRegister(int address, std::uint32_t value)
{
    co_await writeSecureRegister(address, value, std::nullopt);
}

QCoro::Task<> CommonModbus::writeSecureRegister(int address, std::uint32_t value,
                                                std::optional<std::chrono::milliseconds> responseTimeout)
{
    const auto keep = self();
    // Four registers are written, so the highest accepted start is 0xFFFF - 3 = 65532. A rejected
    // address raises before any request is sent.
    if (address < 0 || address > 0xFFFF - 3)
        throw Exception(QStringLiteral("Invalid register address: %1").arg(address));
    const QByteArray image = secureRegisterImage(address, value, modbus_settings::secureWriteGuardMask());
    // The element covers the 8-byte image, which is four holding registers.
    const ModbusBytesElement element(QStringLiteral("writeSecureRegister"), QStringLiteral("writeSecureRegister"),
                                     ModbusElementType::holdingRegister, static_cast<quint16>(address),
                                     static_cast<int>(image.size()));
    ModbusRequest request = element.getWriteRequest(image, unitId(), responseTimeout);
    // The write goes through the shared send path, so a time-out here counts toward
    // IsTimeoutDetected.
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    _ensureWriteSucceeded(code, QStringLiteral("writeSecureRegister"));
}

QCoro::Task<std::optional<std::uint32_t>> CommonModbus::readFactoryModeCode()
{
    co_return co_await getU32(factoryModeCodeRegister);
}

QCoro::Task<> CommonModbus::setFactoryMode()
{
    const auto keep = self();
    // The code read from registers 0-1 is the value that the guarded write below sends back.
    const std::optional<std::uint32_t> code = co_await readFactoryModeCode();
    if (!code) {
        // Going on silently would let the caller write factory parameters to a
        // sensor that is not in factory mode.
        logger().severe(QStringLiteral("setFactoryMode: register 0 gave no value; nothing written"));
        throw StateError(QStringLiteral("setFactoryMode failed: register 0 gave no value"));
    }
    co_await writeSecureRegister(factoryModeRegister, *code);
}

QCoro::Task<> CommonModbus::quitFactoryMode()
{
    const auto keep = self();
    const std::optional<std::uint32_t> code = co_await readFactoryModeCode();
    // Unlike setFactoryMode, a missing code ends this silently, with nothing written and nothing
    // raised.
    if (!code)
        co_return;
    // The bitwise complement of the code is written. For example, code 0x0000FFFF becomes
    // 0xFFFF0000.
    co_await writeSecureRegister(factoryModeRegister, ~*code);
}

QCoro::Task<> CommonModbus::setFactoryDefaults()
{
    const auto keep = self();
    const std::optional<std::uint32_t> code = co_await readFactoryModeCode();
    if (!code)
        co_return;
    // This is a plain 32-bit write without the guard image.
    co_await setU32(factoryDefaultsRegister, *code);
}

QCoro::Task<> CommonModbus::resetDevice()
{
    co_await writeSecureRegister(resetRegister, 0);
}

QCoro::Task<> CommonModbus::resetDeviceToBoot()
{
    const auto keep = self();
    QString failure;
    try {
        // The response time-out is shortened to 2 s for this one request.
        co_await writeSecureRegister(resetToBootRegister, 0, 2s);
        co_return;
    } catch (const std::exception &e) {
        // Any std::exception from the write, including the StateError of a failed code, is caught,
        // and only its text is kept.
        failure = errorText(e);
    }
    logger().severe(QStringLiteral("Error in resetDeviceToBoot: %1").arg(failure));
    throw Exception(QStringLiteral("resetDeviceToBoot failed: %1").arg(failure));
}

QCoro::Task<> CommonModbus::setGatewayMode(int mode)
{
    // A negative mode wraps around. For example, -1 is sent as 0xFFFFFFFF.
    co_await setU32(gatewayModeRegister, static_cast<std::uint32_t>(mode));
}
