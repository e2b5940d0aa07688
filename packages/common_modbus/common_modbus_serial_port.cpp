/*
 * Opens a serial port through libserialport on a worker thread and sets its baud rate, bits and
 * parity, with no flow control and RTS off. It then makes the descriptor non-blocking and hands it
 * to a SerialLineThread, whose cleanup closes and frees the port. open first awaits close, so a
 * held port is released before a new one is opened. close clears m_port before the line closes,
 * and setRts acts on m_port only while it is set.
 */
#include "common_modbus/common_modbus_serial_port.h"

#include "global_logger/global_logger.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <libserialport.h>

#include <fcntl.h>

using namespace std::chrono;

namespace {

QString lastError()
{
    // Copies libserialport's message into a QString and frees it; with no message the text is
    // empty.
    char *message = sp_last_error_message();
    const QString text = message ? QString::fromLocal8Bit(message) : QString();
    sp_free_error_message(message);
    return text;
}

bool applyRts(sp_port *port, bool on)
{
    // Reads the port's current config, changes only RTS and writes it back, so the other settings
    // stay. Once created, the config is freed on every path.
    sp_port_config *config = nullptr;
    if (sp_new_config(&config) != SP_OK)
        return false;
    const bool ok = sp_get_config(port, config) == SP_OK
                    && sp_set_config_rts(config, on ? SP_RTS_ON : SP_RTS_OFF) == SP_OK
                    && sp_set_config(port, config) == SP_OK;
    sp_free_config(config);
    return ok;
}

// Holds plain values that are copied into the worker lambda, so the worker never touches the port
// object.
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
    // Each failure releases what was acquired: after lookup the port is freed, and after opening
    // it is closed and freed. The error text is kept in each case.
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
    : SerialLinePort(std::move(portName))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(parity)
    , m_flowControl(flowControl)
{
}

CommonModbusSerialPort::~CommonModbusSerialPort() = default;

QCoro::Task<bool> CommonModbusSerialPort::open()
{
    co_await close();
    const OpenSettings settings{name().toLocal8Bit(), static_cast<int>(m_baudRate), static_cast<int>(m_dataBits),
                                static_cast<int>(m_stopBits), static_cast<sp_parity>(static_cast<int>(m_parity))};
    struct Result {
        sp_port *port;
        int fd;
        QString error;
    };
    // The futures are named locals: GCC 12 destroys a lambda's captures twice
    // when the lambda is a temporary inside a co_await expression.
    auto opening = QtConcurrent::run([settings] {
        // fd stays -1 unless the handle is obtained; a failure there closes and frees the port and
        // reports "no usable descriptor".
        Result r{nullptr, -1, {}};
        r.port = openPort(settings, &r.error);
        // The line's thread waits with poll and reads what is there: the descriptor
        // must not block.
        if (r.port && (sp_get_port_handle(r.port, &r.fd) != SP_OK || r.fd < 0
                       || ::fcntl(r.fd, F_SETFL, ::fcntl(r.fd, F_GETFL) | O_NONBLOCK) != 0)) {
            r.error = QStringLiteral("no usable descriptor");
            sp_close(r.port);
            sp_free_port(r.port);
            r.port = nullptr;
        }
        return r;
    });
    const Result result = co_await opening;
    if (!result.port) {
        GlobalLogger::warn(QStringLiteral("Serial port %1 could not be opened: %2").arg(name(), result.error));
        co_return false;
    }
    sp_port *port = result.port;
    // m_port now aliases the port that the line owns; the cleanup lambda captures the raw pointer,
    // not this object.
    m_port = port;
    setLine(std::make_shared<SerialLineThread>(result.fd, [port] {
        sp_close(port);
        sp_free_port(port);
    }));
    co_return true;
}

QCoro::Task<> CommonModbusSerialPort::close()
{
    // Cleared first, so setRts returns false from the moment closing begins.
    m_port = nullptr;
    co_await SerialLinePort::close();
}

bool CommonModbusSerialPort::setRts(bool on)
{
    if (!m_port)
        return false;
    return applyRts(m_port, on);
}
