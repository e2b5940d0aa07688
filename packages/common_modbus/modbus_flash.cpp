/*
 * Builds the payloads for boot-loader flash programming and sends them as holding-register writes
 * on a CommonModbus connection. Single-value commands (erasePrgMem, setFlashPage, cmdFlashPage)
 * each write one 16-bit value through setU16. Multi-word blocks go through writeFlashBlock, which
 * writes the bytes from one register address with an optional timeout and logs a failure before
 * rethrowing it. connectBtldrSerial swaps the connection between the application's parameters and
 * a boot-loader RTU link with its own baud rate and word order; it saves the application's
 * parameters so that a later call with enter false restores them. External-flash blocks are
 * encoded in the order wordOrder() returns.
 */
#include "common_modbus/modbus_flash.h"

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_stream_writer.h"
#include "modbus_client/modbus_element.h"
#include "qr_utils/errors.h"

namespace {

// 0x1000 prints as 1000; the log texts add the 0x prefix themselves.
QString hex(std::uint32_t value)
{
    return QString::number(value, 16);
}

// Serialises the words with a ModbusStreamWriter built with its default settings, giving the byte
// block a register write sends.
QByteArray wordBytes(const QList<quint16> &words)
{
    ModbusStreamWriter writer;
    writer.writeWords(words);
    return writer.getBytes();
}

// A write-many of the block through the connection's send path. A failure code
// is logged, then raised as "<operation> failed: <code>"; every error (also a
// block the client refuses) is logged as "<operation> exception: <error>"
// before it reaches the caller.
QCoro::Task<> writeFlashBlock(std::shared_ptr<CommonModbus> modbus, QString operation, QString description,
                              quint16 address, QByteArray bytes, std::optional<std::chrono::milliseconds> timeout)
{
    try {
        const ModbusBytesElement element(operation, description, ModbusElementType::holdingRegister, address,
                                         static_cast<int>(bytes.size()));
        // A given timeout goes with the request; std::nullopt leaves the request without one of
        // its own.
        const ModbusRequest request = element.getWriteRequest(bytes, modbus->unitId(), timeout);
        const ModbusResponseCode code = co_await modbus->_sendWithTimeoutTracking(request);
        if (code != ModbusResponseCode::requestSucceed) {
            const QString name = modbusResponseCodeName(code);
            CommonModbus::logger().severe(QStringLiteral("%1 failed with response code: %2").arg(operation, name));
            throw Exception(QStringLiteral("%1 failed: %2").arg(operation, name));
        }
    } catch (const std::exception &e) {
        CommonModbus::logger().severe(QStringLiteral("%1 exception: %2").arg(operation, errorText(e)));
        throw;
    }
}

} // namespace

// --- images and settings ------------------------------------------------------------

const QList<int> &modbus_flash::bootloaderBaudRates()
{
    // The rates the boot-loader link accepts; bootloaderBaudRate maps any other value to 19200.
    static const QList<int> rates{200,   300,   600,   1200,  1800,   2400,   4800,   9600,   19200,
                                  28800, 38400, 57600, 76800, 115200, 230400, 460800, 576000, 921600};
    return rates;
}

int modbus_flash::bootloaderBaudRate(int baudRate)
{
    // 115200 is kept as it is; 14400 is not listed and becomes 19200.
    return bootloaderBaudRates().contains(baudRate) ? baudRate : 19200;
}

WordOrder modbus_flash::bootloaderWordOrder(const QString &wordOrder)
{
    // Only the exact text "CDAB" selects CDAB; "cdab", an empty string or any other text gives
    // ABCD.
    return wordOrder == QLatin1String("CDAB") ? WordOrder::CDAB : WordOrder::ABCD;
}

QByteArray modbus_flash::erasePagesImage(int startPage, int pageSize, int pageCount)
{
    // Larger start addresses keep their low 16 bits, as the boot loaders expect.
    const auto address = static_cast<quint16>((static_cast<qint64>(startPage) * pageSize) & 0xFFFF);
    // Start page 3 with page size 2048 gives 6144 = 0x1800. Page 40 gives 81920 = 0x14000, which
    // is sent as 0x4000. The page count is masked to 16 bits in the same way.
    return wordBytes({address, static_cast<quint16>(pageCount & 0xFFFF)});
}

QByteArray modbus_flash::eraseExtFlashImage(std::uint32_t address, int pageCount, WordOrder order)
{
    // Address, then page count, each as 32 bits in the given word order: 8 bytes in all.
    ModbusStreamWriter writer(order);
    writer.writeUint32(address);
    writer.writeUint32(static_cast<std::uint32_t>(pageCount));
    return writer.getBytes();
}

QByteArray modbus_flash::writeExtFlashImage(std::uint32_t address, const QList<quint16> &words, WordOrder order)
{
    // Address as 32 bits in the given word order, followed by the words, so the block has 4 + 2 ×
    // words.size() bytes.
    ModbusStreamWriter writer(order);
    writer.writeUint32(address);
    writer.writeWords(words);
    return writer.getBytes();
}

// --- boot-loader link -----------------------------------------------------------------

QCoro::Task<> CommonModbus::connectBtldrSerial(bool enter, int baudRate, QString wordOrder)
{
    const auto keep = self();
    // An open client is disconnected first, so the link is set up again below with the chosen
    // parameters.
    if (m_client && m_client->isConnected()) {
        // The local copy of the pointer keeps the client alive while disconnect suspends, even if
        // m_client is replaced meanwhile.
        const std::shared_ptr<ModbusClient> open = m_client;
        co_await open->disconnect();
    }
    if (enter) {
        // A copy of the application link's parameters is saved before m_params is replaced.
        m_paramsBackup = copyConnectionParams(m_params);
        const auto *rtu = dynamic_cast<const ModbusRTUParams *>(m_params.get());
        if (!rtu)
            throw UnsupportedError(QStringLiteral("The boot-loader link needs Modbus RTU parameters, not %1")
                                       .arg(m_params->typeName()));
        // The boot loader's link gets parameters of its own, so that other
        // holders of the application link's parameters keep them unchanged.
        auto loader = std::make_shared<ModbusRTUParams>(*rtu);
        // The requested rate is first mapped to a listed rate, then to the serial enum; if the
        // enum has no match, 19200 is used.
        loader->baudRate =
            serialBaudRateFromInt(modbus_flash::bootloaderBaudRate(baudRate)).value_or(SerialBaudRate::b19200);
        loader->wordOrder = modbus_flash::bootloaderWordOrder(wordOrder);
        m_params = loader;
    } else {
        // Leaving needs the backup made on entering. The restore is a copy, so the backup is still
        // there for a later leave.
        if (!m_paramsBackup)
            throw StateError(QStringLiteral("_paramsBackup is not initialized"));
        m_params = copyConnectionParams(m_paramsBackup);
    }
    // init() runs only after m_params holds the chosen parameters, and the client is connected
    // after that.
    co_await init();
    const std::shared_ptr<ModbusClient> client = requireClient();
    co_await client->connect();
}

// --- program memory ---------------------------------------------------------------------

QCoro::Task<> CommonModbus::erasePrgMem(int command)
{
    const auto keep = self();
    // The command is cast to 16 bits, so only its low 16 bits reach the register.
    co_await setU16(modbus_flash::eraseRegister, static_cast<quint16>(command));
}

QCoro::Task<> CommonModbus::erasePages(int startPage, int pageSize, int pageCount)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("erasePages: startAddress=%1, pageSize=%2, numberOfPages=%3")
                                    .arg(startPage)
                                    .arg(pageSize)
                                    .arg(pageCount));
    // Two words, start address and page count, sent with the erase's own timeout.
    co_await writeFlashBlock(keep, QStringLiteral("erasePages"), QStringLiteral("Erase Flash Pages"),
                             modbus_flash::eraseRegister, modbus_flash::erasePagesImage(startPage, pageSize, pageCount),
                             modbus_flash::erasePagesTimeout);
    CommonModbus::logger().info(QStringLiteral("erasePages: Flash pages erased successfully"));
}

QCoro::Task<> CommonModbus::setFlashPage(int page)
{
    const auto keep = self();
    co_await setU16(modbus_flash::flashPageRegister, static_cast<quint16>(page));
}

QCoro::Task<> CommonModbus::writeFlashPageData(QList<quint16> words)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("writeFlashPageData: size=%1 words").arg(words.size()));
    // The words go to the page data register as one block with the page data timeout;
    // writeFlashBlock logs and raises any failure.
    co_await writeFlashBlock(keep, QStringLiteral("writeFlashPageData"), QStringLiteral("Write Flash Page Data"),
                             modbus_flash::flashPageDataRegister, wordBytes(words), modbus_flash::flashPageDataTimeout);
    CommonModbus::logger().info(QStringLiteral("writeFlashPageData: %1 words written").arg(words.size()));
}

QCoro::Task<> CommonModbus::cmdFlashPage(int command)
{
    const auto keep = self();
    co_await setU16(modbus_flash::cmdFlashPageRegister, static_cast<quint16>(command));
}

// --- external flash ----------------------------------------------------------------------

QCoro::Task<> CommonModbus::eraseExtFlash(std::uint32_t address, int pageCount)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("eraseExtFlash: address=0x%1, pageCount=%2").arg(hex(address)).arg(pageCount));
    QByteArray bytes;
    // Building the block is wrapped so that an error from the stream writer is logged as
    // "eraseExtFlash exception" before it reaches the caller, in the same way as send errors.
    try {
        bytes = modbus_flash::eraseExtFlashImage(address, pageCount, wordOrder());
    } catch (const std::exception &e) {
        CommonModbus::logger().severe(QStringLiteral("eraseExtFlash exception: %1").arg(errorText(e)));
        throw;
    }
    co_await writeFlashBlock(keep, QStringLiteral("eraseExtFlash"), QStringLiteral("Erase External Flash"),
                             modbus_flash::eraseExtFlashRegister, bytes, std::nullopt);
    CommonModbus::logger().info(QStringLiteral("eraseExtFlash: External flash erased successfully"));
}

QCoro::Task<> CommonModbus::writeExtFlash(std::uint32_t address, QList<quint16> words)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("writeExtFlash: address=0x%1, size=%2 words").arg(hex(address)).arg(words.size()));
    QByteArray bytes;
    try {
        // Wrapped in the same way as in eraseExtFlash, so an error while building the block is
        // logged before it is rethrown.
        bytes = modbus_flash::writeExtFlashImage(address, words, wordOrder());
    } catch (const std::exception &e) {
        CommonModbus::logger().severe(QStringLiteral("writeExtFlash exception: %1").arg(errorText(e)));
        throw;
    }
    co_await writeFlashBlock(keep, QStringLiteral("writeExtFlash"), QStringLiteral("Write External Flash"),
                             modbus_flash::writeExtFlashRegister, bytes, modbus_flash::writeExtFlashTimeout);
    CommonModbus::logger().info(QStringLiteral("writeExtFlash: %1 words written at 0x%2").arg(words.size()).arg(hex(address)));
}
