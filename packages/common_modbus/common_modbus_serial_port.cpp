#include "common_modbus/common_modbus_serial_port.h"

#include "global_logger/global_logger.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <libserialport.h>

#include <atomic>
#include <poll.h>

using namespace std::chrono;

struct CommonModbusSerialPort::Port {
    sp_port *port = nullptr;
    // Set when a read meets an error or a hang-up (an unplugged USB adapter): the port
    // counts as closed from then on, so requests fail at once instead of each spinning
    // through its time-out.
    std::atomic<bool> lost = false;
    ~Port()
    {
        if (port) {
            sp_close(port);
            sp_free_port(port);
        }
    }
};

namespace {

QString lastError()
{
    char *message = sp_last_error_message();
    const QString text = message ? QString::fromLocal8Bit(message) : QString();
    sp_free_error_message(message);
    return text;
}

// True when the device behind an open port is gone: a read that returned nothing while
// the descriptor reports a hang-up or an error.
bool hungUp(sp_port *port)
{
    int fd = -1;
    if (sp_get_port_handle(port, &fd) != SP_OK || fd < 0)
        return true;
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool applyRts(sp_port *port, bool on)
{
    sp_port_config *config = nullptr;
    if (sp_new_config(&config) != SP_OK)
        return false;
    const bool ok = sp_get_config(port, config) == SP_OK
                    && sp_set_config_rts(config, on ? SP_RTS_ON : SP_RTS_OFF) == SP_OK
                    && sp_set_config(port, config) == SP_OK;
    sp_free_config(config);
    return ok;
}

struct OpenSettings {
    QByteArray name;
    int baudRate;
    int dataBits;
    int stopBits;
    sp_parity parity;
};

// Runs on a worker thread: opens and configures the port; null on failure.
sp_port *openPort(const OpenSettings &s, QString *error)
{
    sp_port *port = nullptr;
    if (sp_get_port_by_name(s.name.constData(), &port) != SP_OK) {
        *error = lastError();
        return nullptr;
    }
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
        *error = lastError();
        sp_free_port(port);
        return nullptr;
    }
    sp_port_config *config = nullptr;
    bool configured = sp_new_config(&config) == SP_OK;
    if (configured) {
        configured = sp_set_config_baudrate(config, s.baudRate) == SP_OK
                     && sp_set_config_bits(config, s.dataBits) == SP_OK
                     && sp_set_config_stopbits(config, s.stopBits) == SP_OK
                     && sp_set_config_parity(config, s.parity) == SP_OK
                     && sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE) == SP_OK
                     && sp_set_config_rts(config, SP_RTS_OFF) == SP_OK
                     && sp_set_config(port, config) == SP_OK;
        sp_free_config(config);
    }
    // A port left with settings other than the requested ones would only
    // produce garbage on the line.
    if (!configured || !applyRts(port, false)) {
        *error = lastError();
        sp_close(port);
        sp_free_port(port);
        return nullptr;
    }
    return port;
}

} // namespace

CommonModbusSerialPort::CommonModbusSerialPort(QString portName, SerialBaudRate baudRate, SerialDataBits dataBits,
                                               SerialStopBits stopBits, SerialParity parity,
                                               SerialFlowControl flowControl)
    : m_portName(std::move(portName))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(parity)
    , m_flowControl(flowControl)
{
}

CommonModbusSerialPort::~CommonModbusSerialPort() = default;

bool CommonModbusSerialPort::isOpen() const
{
    return m_port != nullptr && !m_port->lost;
}

QCoro::Task<bool> CommonModbusSerialPort::open()
{
    m_port.reset();
    const OpenSettings settings{m_portName.toLocal8Bit(), static_cast<int>(m_baudRate), static_cast<int>(m_dataBits),
                                static_cast<int>(m_stopBits), static_cast<sp_parity>(static_cast<int>(m_parity))};
    struct Result {
        sp_port *port;
        QString error;
    };
    // The futures are named locals: GCC 12 destroys a lambda's captures twice
    // when the lambda is a temporary inside a co_await expression.
    auto opening = QtConcurrent::run([settings] {
        Result r{nullptr, {}};
        r.port = openPort(settings, &r.error);
        return r;
    });
    const Result result = co_await opening;
    if (!result.port) {
        GlobalLogger::warn(QStringLiteral("Serial port %1 could not be opened: %2").arg(m_portName, result.error));
        co_return false;
    }
    m_port = std::make_shared<Port>();
    m_port->port = result.port;
    co_return true;
}

QCoro::Task<> CommonModbusSerialPort::close()
{
    m_port.reset();
    co_return;
}

QCoro::Task<QByteArray> CommonModbusSerialPort::read(int count, microseconds timeout)
{
    const std::shared_ptr<Port> port = m_port;
    if (!port || count <= 0)
        co_return QByteArray();
    // libserialport waits forever on a time-out of 0 ms.
    const bool immediate = timeout.count() <= 0;
    const unsigned int ms = immediate ? 0u : std::max<unsigned int>(1u, static_cast<unsigned int>(timeout.count() / 1000));
    auto reading = QtConcurrent::run([port, count, ms, immediate] {
        QByteArray buffer(count, Qt::Uninitialized);
        const int n = immediate ? sp_nonblocking_read(port->port, buffer.data(), static_cast<size_t>(count))
                                : sp_blocking_read(port->port, buffer.data(), static_cast<size_t>(count), ms);
        if (n < 0 || (n == 0 && hungUp(port->port)))
            port->lost = true;
        buffer.resize(std::max(0, n));
        return buffer;
    });
    co_return co_await reading;
}

QCoro::Task<int> CommonModbusSerialPort::write(QByteArray bytes, microseconds timeout)
{
    const std::shared_ptr<Port> port = m_port;
    if (!port || bytes.isEmpty())
        co_return 0;
    const unsigned int ms = std::max<unsigned int>(1u, static_cast<unsigned int>(timeout.count() / 1000));
    auto writing = QtConcurrent::run([port, bytes, ms] {
        const int n = sp_blocking_write(port->port, bytes.constData(), static_cast<size_t>(bytes.size()), ms);
        return std::max(0, n);
    });
    co_return co_await writing;
}

QCoro::Task<> CommonModbusSerialPort::flush()
{
    const std::shared_ptr<Port> port = m_port;
    if (!port)
        co_return;
    auto flushing = QtConcurrent::run([port] { sp_flush(port->port, SP_BUF_BOTH); });
    co_await flushing;
}

bool CommonModbusSerialPort::setRts(bool on)
{
    if (!m_port)
        return false;
    return applyRts(m_port->port, on);
}
