/*
 * Presents one sensor interface as the FlashDevice that an updater drives. Almost every method
 * forwards to the sensor call of the same kind; startBluetoothUpdate forwards to sendFile. A few
 * add their own behaviour. resetDeviceToBoot logs a failure instead of raising it.
 * getCodeSignature and both external-flash operations reconnect through ensureConnected when the
 * link reports that it is down. getSoftwareVersion reads the stored version parameter and narrows
 * it to a 32-bit word. The boot-loader and page operations do not reconnect, so they run on
 * whatever link state the updater left behind.
 */
#include "firmware_update/sensor_flash_device_adapter.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"

// The interface pointer is shared with the service. The adapter adds its own reference, so the
// interface outlives the service's hold on it for as long as an updater keeps the adapter.
_SensorFlashDeviceAdapter::_SensorFlashDeviceAdapter(SensorInterfacePtr sensor, std::optional<Parameter> versionParameter)
    : m_sensor(std::move(sensor)), m_versionParameter(std::move(versionParameter))
{
}

// Every coroutine copies the interface pointer first, so the interface lives
// for the whole operation even when the adapter goes away.

QCoro::Task<> _SensorFlashDeviceAdapter::setFactoryMode()
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->setFactoryMode();
}

QCoro::Task<> _SensorFlashDeviceAdapter::quitFactoryMode()
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->quitFactoryMode();
}

QCoro::Task<> _SensorFlashDeviceAdapter::resetDeviceToBoot()
{
    const SensorInterfacePtr sensor = m_sensor;
    // Only std::exception is caught; any other thrown type still reaches the updater. The step
    // counts as done even when the sensor never answered.
    try {
        co_await sensor->resetDeviceToBoot();
    } catch (const std::exception &e) {
        // The sensor restarts while it answers, so a missing answer is expected.
        GlobalLogger::debug(QStringLiteral("resetDeviceToBoot: %1").arg(errorText(e)));
    }
}

// enable, baud rate and word order are passed unchanged. The adapter does not check that the
// values fit the boot loader.
QCoro::Task<> _SensorFlashDeviceAdapter::connectBtldrSerial(bool enable, int baudRate, QString wordOrder)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->connectBtldrSerial(enable, baudRate, wordOrder);
}

// Asks the boot loader for its signature without reconnecting, because the boot-loader link is the
// updater's to set up.
QCoro::Task<std::optional<std::uint32_t>> _SensorFlashDeviceAdapter::getCodeSignatureBtldr()
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->getCodeSignatureBtldr();
}

// Asks isConnected first so that an open link is not opened again. The argument false is passed to
// connect exactly as it stands.
QCoro::Task<> _SensorFlashDeviceAdapter::ensureConnected()
{
    const SensorInterfacePtr sensor = m_sensor;
    if (!co_await sensor->isConnected())
        co_await sensor->connect(false);
}

// Unlike getCodeSignatureBtldr, this reconnects first when needed and then asks the running
// application for its signature. This makes it usable after the sensor has restarted out of its
// boot loader.
QCoro::Task<std::optional<std::uint32_t>> _SensorFlashDeviceAdapter::getCodeSignature()
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await ensureConnected();
    co_return co_await sensor->getCodeSignatureApp();
}

// Copies the optional before the first await, as it does with the pointer. It returns nullopt when
// no version parameter was given or the read value is not an integer.
QCoro::Task<std::optional<std::uint32_t>> _SensorFlashDeviceAdapter::getSoftwareVersion()
{
    const SensorInterfacePtr sensor = m_sensor;
    const std::optional<Parameter> parameter = m_versionParameter;
    if (!parameter)
        co_return std::nullopt;
    const std::optional<qint64> value = paraInt(co_await sensor->getPara(*parameter));
    if (!value)
        co_return std::nullopt;
    // The cast keeps the low 32 bits, so a read value of -1 arrives as 0xFFFFFFFF.
    co_return static_cast<std::uint32_t>(*value);
}

QCoro::Task<bool> _SensorFlashDeviceAdapter::getConnectionStatus()
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->getConnectionStatus();
}

// Start page, page size and page count reach the sensor unchanged; the updater computes them from
// the file.
QCoro::Task<> _SensorFlashDeviceAdapter::erasePages(int startPage, int pageSize, int pageCount)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->erasePages(startPage, pageSize, pageCount);
}

QCoro::Task<> _SensorFlashDeviceAdapter::erasePrgMem(int pageCount)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->erasePrgMem(pageCount);
}

QCoro::Task<> _SensorFlashDeviceAdapter::setFlashPage(int page)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->setFlashPage(page);
}

// The word list is moved into the call, so the adapter keeps no copy of the page data.
QCoro::Task<> _SensorFlashDeviceAdapter::writeFlashPageData(QList<quint16> words)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->writeFlashPageData(std::move(words));
}

QCoro::Task<> _SensorFlashDeviceAdapter::cmdFlashPage(int page)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->cmdFlashPage(page);
}

// The external-flash operations reconnect first, like getCodeSignature. The internal flash-page
// operations do not.
QCoro::Task<> _SensorFlashDeviceAdapter::eraseExtFlash(std::uint32_t address, int blockCount)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await ensureConnected();
    co_await sensor->eraseExtFlash(address, blockCount);
}

QCoro::Task<> _SensorFlashDeviceAdapter::writeExtFlash(std::uint32_t address, QList<quint16> words)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await ensureConnected();
    co_await sensor->writeExtFlash(address, std::move(words));
}

QCoro::Task<> _SensorFlashDeviceAdapter::setGatewayMode(int mode)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->setGatewayMode(mode);
}

// The handle the sensor returns passes straight back. writes, close and status calls must then use
// that same handle.
QCoro::Task<int> _SensorFlashDeviceAdapter::modbusFileOpen(QString fileName, QString mode)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->modbusFileOpen(std::move(fileName), std::move(mode));
}

QCoro::Task<int> _SensorFlashDeviceAdapter::modbusFileWrite(int handle, std::uint32_t offset, QByteArray data)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->modbusFileWrite(handle, offset, std::move(data));
}

QCoro::Task<> _SensorFlashDeviceAdapter::modbusFileClose(int handle)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_await sensor->modbusFileClose(handle);
}

QCoro::Task<FileStatusMap> _SensorFlashDeviceAdapter::modbusFileReadStatus(int handle)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->modbusFileReadStatus(handle);
}

// The file name and bytes go to the sensor's sendFile, and its boolean result comes back
// unchanged.
QCoro::Task<bool> _SensorFlashDeviceAdapter::startBluetoothUpdate(QString fileName, QByteArray data)
{
    const SensorInterfacePtr sensor = m_sensor;
    co_return co_await sensor->sendFile(std::move(fileName), std::move(data));
}
