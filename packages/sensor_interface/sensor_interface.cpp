/*
 * Gives SensorInterface its default bodies. Queries that a link may leave alone get plain answers,
 * and each optional operation gets a body that fails. Derived links override what they support,
 * and every operation they leave alone reaches notAvailable. notAvailable names the operation and
 * the link, taken from linkName(), so overriding linkName changes every such message.
 */
#include "sensor_interface/sensor_interface.h"

#include "qr_utils/errors.h"

SensorInterface::~SensorInterface() = default;

QCoro::Task<bool> SensorInterface::takeClientFrom(std::shared_ptr<SensorInterface> previous)
{
    // Answering false reports that nothing was taken, and `previous` is left as it is.
    Q_UNUSED(previous);
    co_return false;
}

bool SensorInterface::isTimeoutDetected() const
{
    return false;
}

RqInterface *SensorInterface::rqFamily()
{
    // Null means this interface offers no RQ-family view; only an override can return one.
    return nullptr;
}

const BluetoothAuthHooks *SensorInterface::authHooks() const
{
    return nullptr;
}

bool SensorInterface::keepsLinkOf(const SensorInterface &previous) const
{
    Q_UNUSED(previous);
    // False lets the replacement disconnect `previous` as usual.
    return false;
}

QString SensorInterface::linkName() const
{
    return QStringLiteral("this link");
}

WordOrder SensorInterface::wordOrder() const
{
    return WordOrder::ABCD;
}

namespace {

[[noreturn]] void notAvailable(const SensorInterface &link, const char *operation)
{
    // For example, on a link whose linkName is "the simulator", erasePages raises "erasePages is
    // not available over the simulator".
    throw UnimplementedError(QStringLiteral("%1 is not available over %2").arg(QLatin1String(operation), link.linkName()));
}

} // namespace

// Each default body fails when its task is awaited, like an operation that fails on the way.
QCoro::Task<> SensorInterface::resetDeviceToBoot()
{
    // The co_return makes the body a coroutine, so the exception is stored in the task and comes
    // out on co_await rather than from the call itself.
    notAvailable(*this, "resetDeviceToBoot");
    co_return;
}

QCoro::Task<> SensorInterface::connectBtldrSerial(bool, int, QString)
{
    notAvailable(*this, "connectBtldrSerial");
    co_return;
}

QCoro::Task<> SensorInterface::erasePrgMem(int)
{
    notAvailable(*this, "erasePrgMem");
    co_return;
}

QCoro::Task<> SensorInterface::erasePages(int, int, int)
{
    notAvailable(*this, "erasePages");
    co_return;
}

QCoro::Task<> SensorInterface::setFlashPage(int)
{
    notAvailable(*this, "setFlashPage");
    co_return;
}

QCoro::Task<> SensorInterface::writeFlashPageData(QList<quint16>)
{
    notAvailable(*this, "writeFlashPageData");
    co_return;
}

QCoro::Task<> SensorInterface::cmdFlashPage(int)
{
    notAvailable(*this, "cmdFlashPage");
    co_return;
}

QCoro::Task<> SensorInterface::eraseExtFlash(std::uint32_t, int)
{
    notAvailable(*this, "eraseExtFlash");
    co_return;
}

QCoro::Task<> SensorInterface::writeExtFlash(std::uint32_t, QList<quint16>)
{
    notAvailable(*this, "writeExtFlash");
    co_return;
}

QCoro::Task<int> SensorInterface::modbusFileOpen(QString, QString)
{
    notAvailable(*this, "modbusFileOpen");
    // The 0 is never reached; it only gives the task its result type.
    co_return 0;
}

QCoro::Task<QByteArray> SensorInterface::modbusFileRead(int, std::uint32_t, int)
{
    notAvailable(*this, "modbusFileRead");
    co_return QByteArray();
}

QCoro::Task<int> SensorInterface::modbusFileWrite(int, std::uint32_t, QByteArray)
{
    notAvailable(*this, "modbusFileWrite");
    co_return 0;
}

QCoro::Task<> SensorInterface::modbusFileClose(int)
{
    notAvailable(*this, "modbusFileClose");
    co_return;
}

QCoro::Task<FileStatusMap> SensorInterface::modbusFileReadStatus(int)
{
    notAvailable(*this, "modbusFileReadStatus");
    co_return FileStatusMap();
}

QCoro::Task<bool> SensorInterface::sendFile(QString, QByteArray)
{
    notAvailable(*this, "sendFile");
    co_return false;
}

QCoro::Task<> SensorInterface::sensorUpdateCancel()
{
    // Unlike the other optional operations, cancelling succeeds with nothing to do, so a cancel on
    // any link does not fail.
    co_return;
}

FileTransferRegistration SensorInterface::listenFileTransfers(FileTransferCallback)
{
    // No callback is stored, so `callback` is never called.
    return {};
}
