/*
 * Puts the RQ family interface on top of an inner CommonBluetooth that init creates and to which
 * most device operations are handed unchanged. Authentication callbacks are kept in members so
 * that those given before init reach the inner object when it is made. File-transfer listeners
 * live in a shared set that the inner object reports into through a weak forwarder. The block
 * operations look up a register-map entry by id, read or write its bytes through the inner object,
 * and use the rq helpers to decode or encode the family's layouts. The flash operations do
 * nothing, and setFloat refuses.
 */
#include "rq_bluetooth/rq_bluetooth.h"

#include "rq_interface/rq_blocks.h"
#include "sensor_interface/register_block_access.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Throws an Exception naming the block, the size received and the size expected when the block is
// too short. A longer block passes, and the decoders get it whole.
void requireLength(const QByteArray &bytes, int length, const char *block)
{
    if (bytes.size() < length)
        throw Exception(QStringLiteral("%1 holds %2 bytes, %3 expected").arg(QLatin1String(block)).arg(bytes.size()).arg(length));
}

} // namespace

// Only stores the path and parameters; no inner object exists until init, so every forwarding call
// before then fails in cb().
RqBluetooth::RqBluetooth(QString configPath, ConnectionParamsPtr params)
    : m_configPath(std::move(configPath)), m_params(std::move(params))
{
}

RqBluetooth::~RqBluetooth() = default;

// Every forwarder takes its own shared_ptr copy through this call. The inner object therefore
// stays alive across the co_await even if a later init replaces m_cb.
std::shared_ptr<CommonBluetooth> RqBluetooth::cb() const
{
    if (!m_cb)
        throw StateError(QStringLiteral("RqBluetooth is not initialised"));
    return m_cb;
}

QCoro::Task<> RqBluetooth::init()
{
    // Each init builds a fresh inner object and hands it the callbacks stored so far, so setters
    // called earlier are not lost.
    m_cb = std::make_shared<CommonBluetooth>(m_configPath, m_params);
    m_cb->setPasswordProvider(m_passwordProvider);
    m_cb->setPasswordPersistCallback(m_passwordPersistCallback);
    m_cb->setUserPinProvider(m_userPinProvider);
    // The lambda holds only a weak pointer, so it never keeps the listener set alive. Reports that
    // arrive after this object and its set are gone are dropped. The returned registration is kept
    // for as long as this object lives.
    m_innerFileTransfers = m_cb->listenFileTransfers(
        [listeners = std::weak_ptr<FileTransferListeners>(m_fileTransferListeners)](bool running, int percent,
                                                                                    QString text) {
            if (const auto alive = listeners.lock())
                alive->notify(running, percent, text);
        });
    // A load failure throws after m_cb is already set, so later calls reach the inner object
    // instead of raising StateError.
    if (!m_cb->loadBluetoothConfig())
        throw Exception(QStringLiteral("BluetoothConfig can not be loaded!"));
    co_return;
}

void RqBluetooth::setPasswordProvider(BluetoothPasswordProvider provider)
{
    // A copy is kept for any later init. An inner object that already exists gets the callback at
    // once.
    m_passwordProvider = provider;
    if (m_cb)
        m_cb->setPasswordProvider(std::move(provider));
}

void RqBluetooth::setPasswordPersistCallback(BluetoothPasswordPersistCallback callback)
{
    m_passwordPersistCallback = callback;
    if (m_cb)
        m_cb->setPasswordPersistCallback(std::move(callback));
}

void RqBluetooth::setUserPinProvider(BluetoothUserPinProvider provider)
{
    m_userPinProvider = provider;
    if (m_cb)
        m_cb->setUserPinProvider(std::move(provider));
}

// The provider is accepted and discarded.
void RqBluetooth::setUserPinSetupConfirmProvider(BluetoothUserPinSetupConfirmProvider) {}

FileTransferRegistration RqBluetooth::listenFileTransfers(FileTransferCallback callback)
{
    // Listeners join the shared set, so one registered before or after init hears the inner
    // object's reports through the forwarder.
    return m_fileTransferListeners->add(std::move(callback));
}

bool RqBluetooth::keepsLinkOf(const SensorInterface &previous) const
{
    // Any previous interface that exposes authentication hooks counts as keeping the link. The
    // service then moves to this interface without a new password question, as the end-to-end test
    // checks.
    return previous.authHooks() != nullptr;
}

// ---------------------------------------------------------------------------------------
// Forwarded operations

QCoro::Task<bool> RqBluetooth::connect(bool assumeAbcd)
{
    // Like every forwarder below, this takes the inner object first, so a call before init raises
    // StateError before anything is awaited.
    const auto inner = cb();
    co_return co_await inner->connect(assumeAbcd);
}

QCoro::Task<> RqBluetooth::disconnect()
{
    const auto inner = cb();
    co_await inner->disconnect();
}

QCoro::Task<bool> RqBluetooth::isConnected()
{
    const auto inner = cb();
    co_return co_await inner->isConnected();
}

QCoro::Task<bool> RqBluetooth::getConnectionStatus()
{
    const auto inner = cb();
    co_return co_await inner->getConnectionStatus();
}

QCoro::Task<std::optional<ParaValue>> RqBluetooth::getPara(Parameter para)
{
    const auto inner = cb();
    co_return co_await inner->getPara(std::move(para));
}

QCoro::Task<bool> RqBluetooth::setPara(Parameter para, ParaValue value)
{
    const auto inner = cb();
    co_return co_await inner->setPara(std::move(para), std::move(value));
}

QCoro::Task<std::optional<std::uint32_t>> RqBluetooth::getU32(int address)
{
    const auto inner = cb();
    co_return co_await inner->getU32(address);
}

QCoro::Task<std::optional<double>> RqBluetooth::getFloat(int address)
{
    const auto inner = cb();
    co_return co_await inner->getFloat(address);
}

QCoro::Task<> RqBluetooth::setU32(int address, std::uint32_t value)
{
    const auto inner = cb();
    co_await inner->setU32(address, value);
}

QCoro::Task<> RqBluetooth::setFloat(int, double)
{
    // The co_return makes this a coroutine, so the UnimplementedError is carried by the task and
    // raised when the task is awaited.
    throw UnimplementedError(QString());
    co_return;
}

QCoro::Task<std::optional<QByteArray>> RqBluetooth::getBytes(ModbusRegisterConfig reg)
{
    const auto inner = cb();
    co_return co_await inner->getBytes(std::move(reg));
}

QCoro::Task<> RqBluetooth::writeBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    const auto inner = cb();
    co_await inner->writeBytes(std::move(reg), std::move(bytes));
}

QCoro::Task<> RqBluetooth::writeSecureRegister(int address, std::uint32_t value)
{
    const auto inner = cb();
    co_await inner->writeSecureRegister(address, value);
}

QCoro::Task<> RqBluetooth::forceWordOrder(bool)
{
    const auto inner = cb();
    // The argument is ignored; the inner object is always told to force the word order.
    co_await inner->forceWordOrder(true);
}

QCoro::Task<std::optional<std::uint32_t>> RqBluetooth::getCodeSignatureApp()
{
    const auto inner = cb();
    co_return co_await inner->getCodeSignatureApp();
}

QCoro::Task<std::optional<std::uint32_t>> RqBluetooth::getCodeSignatureSensorModule()
{
    const auto inner = cb();
    co_return co_await inner->getCodeSignatureSensorModule();
}

QCoro::Task<std::optional<std::uint32_t>> RqBluetooth::getCodeSignatureBtldr()
{
    const auto inner = cb();
    co_return co_await inner->getCodeSignatureBtldr();
}

QCoro::Task<QString> RqBluetooth::getRTCount()
{
    const auto inner = cb();
    co_return co_await inner->getRTCount();
}

QCoro::Task<> RqBluetooth::setGatewayMode(int mode)
{
    const auto inner = cb();
    co_await inner->setGatewayMode(mode);
}

QCoro::Task<> RqBluetooth::setFactoryMode()
{
    const auto inner = cb();
    co_await inner->setFactoryMode();
}

QCoro::Task<> RqBluetooth::quitFactoryMode()
{
    const auto inner = cb();
    co_await inner->quitFactoryMode();
}

QCoro::Task<> RqBluetooth::setFactoryDefaults()
{
    const auto inner = cb();
    co_await inner->setFactoryDefaults();
}

QCoro::Task<> RqBluetooth::resetDevice()
{
    const auto inner = cb();
    co_await inner->resetDevice();
}

QCoro::Task<> RqBluetooth::erasePrgMem(int)
{
    // The flash operations finish at once without touching the inner object, so they also succeed
    // before init, as the test's call to erasePrgMem shows.
    co_return;
}

QCoro::Task<> RqBluetooth::setFlashPage(int)
{
    co_return;
}

QCoro::Task<> RqBluetooth::writeFlashPageData(QList<quint16>)
{
    co_return;
}

QCoro::Task<> RqBluetooth::cmdFlashPage(int)
{
    co_return;
}

QCoro::Task<bool> RqBluetooth::sendFile(QString fileName, QByteArray data)
{
    const auto inner = cb();
    co_return co_await inner->sendFile(std::move(fileName), std::move(data));
}

QCoro::Task<> RqBluetooth::sensorUpdateCancel()
{
    const auto inner = cb();
    co_await inner->sensorUpdateCancel();
}

QCoro::Task<std::optional<QByteArray>> RqBluetooth::requestFile(QString url, FileTransferCallback progress)
{
    const auto inner = cb();
    co_return co_await inner->requestFile(std::move(url), std::move(progress));
}

QCoro::Task<> RqBluetooth::cancelFileRequest()
{
    const auto inner = cb();
    co_await inner->cancelFileRequest();
}

QCoro::Task<std::optional<Rs485Setting>> RqBluetooth::getRs485()
{
    const auto inner = cb();
    co_return co_await inner->getRs485();
}

QCoro::Task<> RqBluetooth::setRs485(Rs485Setting setting)
{
    const auto inner = cb();
    co_await inner->setRs485(setting);
}

QCoro::Task<std::optional<int>> RqBluetooth::getMbTcpTimeout()
{
    const auto inner = cb();
    co_return co_await inner->getMbTcpTimeout();
}

QCoro::Task<> RqBluetooth::setMbTcpTimeout(int seconds)
{
    const auto inner = cb();
    co_await inner->setMbTcpTimeout(seconds);
}

// ---------------------------------------------------------------------------------------
// Blocks

QCoro::Task<std::optional<mA4_20>> RqBluetooth::get4_20mASettings()
{
    const auto inner = cb();
    // A record with zero channels is what the caller gets when the register map has no
    // IdAnalogSettings entry.
    mA4_20 settings(0);
    const std::optional<ModbusRegisterConfig> entry = inner->findRegisterById(QStringLiteral("IdAnalogSettings"));
    if (!entry)
        co_return settings;
    const std::optional<QByteArray> bytes = co_await inner->getBytes(*entry);
    // No answer is no record: a block without channels would pass for the sensor's.
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    // A short block raises instead of being decoded.
    requireLength(*bytes, kRqAnalogBlockSize, "IdAnalogSettings");
    co_return rqAnalogFromBlock(*inner, *bytes);
}

QCoro::Task<> RqBluetooth::set4_20mASettings(mA4_20 settings)
{
    const auto inner = cb();
    GlobalLogger::debug(QStringLiteral("RqBluetooth: set4_20mASettings called"));
    // The first channel must hold values. When the second is empty, the first is encoded into both
    // channel slots, so a one-channel sensor reads back its first channel twice.
    if (!settings.channel1.hasValues())
        throw Exception(QStringLiteral("set4_20mASettings: the first channel holds no values"));
    const QByteArray bytes =
        rqAnalogBlock(*inner, settings, settings.channel2.hasValues() ? settings.channel2 : settings.channel1);
    const ModbusRegisterConfig entry =
        requireRegister(inner->findRegisterById(QStringLiteral("IdAnalogSettings")), QStringLiteral("IdAnalogSettings"));
    GlobalLogger::debug(QStringLiteral("RqBluetooth: set4_20mASettings - cb.setBytes called"));
    co_await inner->writeBytes(entry, bytes);
}

QCoro::Task<std::optional<SRelaisSettings>> RqBluetooth::getRelaisSettings()
{
    const auto inner = cb();
    // These defaults are returned unchanged when the map has no IdRelaisSettings entry.
    SRelaisSettings settings = rqRelaisDefaults();
    const std::optional<ModbusRegisterConfig> entry = inner->findRegisterById(QStringLiteral("IdRelaisSettings"));
    if (!entry)
        co_return settings;
    const std::optional<QByteArray> bytes = co_await inner->getBytes(*entry);
    // Unlike the analog read, an empty or missing answer here raises an exception instead of
    // yielding no record.
    if (!bytes || bytes->isEmpty())
        throw Exception(QStringLiteral("getRelaisSettings: IdRelaisSettings could not be read"));
    requireLength(*bytes, kRqRelaisBlockSize, "IdRelaisSettings");
    // Decodes into the defaults in place.
    rqRelaisFromBlock(*inner, *bytes, settings);
    co_return settings;
}

QCoro::Task<> RqBluetooth::setRelaisSettings(SRelaisSettings settings)
{
    const auto inner = cb();
    const QByteArray bytes = rqRelaisBlock(*inner, settings);
    const ModbusRegisterConfig entry =
        requireRegister(inner->findRegisterById(QStringLiteral("IdRelaisSettings")), QStringLiteral("IdRelaisSettings"));
    // The write is bracketed by one-second pauses, so the call takes at least two seconds beyond
    // the write itself.
    co_await delay(1s);
    co_await inner->writeBytes(entry, bytes);
    co_await delay(1s);
}

QCoro::Task<std::optional<displaySetting>> RqBluetooth::getDisplaySet()
{
    const auto inner = cb();
    // Both blocks or none: a half-read record would pass defaults off as the sensor's.
    const ModbusRegisterConfig rotate =
        requireRegister(inner->findRegisterById(QStringLiteral("IdRotateLcd")), QStringLiteral("IdRotateLcd"));
    const ModbusRegisterConfig backlight =
        requireRegister(inner->findRegisterById(QStringLiteral("IdBacklightSet")), QStringLiteral("IdBacklightSet"));
    // Filled from both blocks; it is returned only after both reads succeed and pass the length
    // check.
    displaySetting settings;
    const std::optional<QByteArray> flags = co_await inner->getBytes(rotate);
    if (!flags || flags->isEmpty())
        co_return std::nullopt;
    requireLength(*flags, kRqDisplayBlockSize, "IdRotateLcd");
    rqRotateLcdFromBlock(*flags, settings);
    const std::optional<QByteArray> brightness = co_await inner->getBytes(backlight);
    if (!brightness || brightness->isEmpty())
        co_return std::nullopt;
    requireLength(*brightness, kRqDisplayBlockSize, "IdBacklightSet");
    // Brightness comes from the second block, which is read only after the first has been decoded.
    settings.brightness = rqBrightnessFromBlock(*brightness);
    co_return settings;
}

QCoro::Task<> RqBluetooth::setDisplaySet(displaySetting settings)
{
    const auto inner = cb();
    const ModbusRegisterConfig rotate =
        requireRegister(inner->findRegisterById(QStringLiteral("IdRotateLcd")), QStringLiteral("IdRotateLcd"));
    const ModbusRegisterConfig backlight =
        requireRegister(inner->findRegisterById(QStringLiteral("IdBacklightSet")), QStringLiteral("IdBacklightSet"));
    // The writes are spaced by pauses of 1 s before the first write, 5 s in total between the two,
    // and 1 s after the second, so the call lasts at least 7 seconds.
    co_await delay(1s);
    co_await inner->writeBytes(rotate, rqRotateLcdBlock(settings));
    co_await delay(1s);
    co_await delay(3s);
    co_await delay(1s);
    co_await inner->writeBytes(backlight, rqBacklightBlock(settings));
    co_await delay(1s);
}

QCoro::Task<std::optional<std::uint32_t>> RqBluetooth::getErrorcode()
{
    const auto inner = cb();
    // The status word is read as an unsigned 32-bit value from address 1018 through the inner
    // object.
    co_return co_await inner->getU32(1018);
}
