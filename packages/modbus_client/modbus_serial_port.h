#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Serial line settings. Each value's number is the setting itself (bit/s, bits,
// libserialport's parity numbers), so it can be handed to a serial library as is.
enum class SerialBaudRate : int {
    b200 = 200, b300 = 300, b600 = 600, b1200 = 1200, b1800 = 1800, b2400 = 2400, b4800 = 4800,
    b9600 = 9600, b19200 = 19200, b28800 = 28800, b38400 = 38400, b57600 = 57600, b76800 = 76800,
    b115200 = 115200, b230400 = 230400, b460800 = 460800, b576000 = 576000, b921600 = 921600,
};
enum class SerialDataBits : int { bits5 = 5, bits6 = 6, bits7 = 7, bits8 = 8 };
enum class SerialStopBits : int { one = 1, two = 2 };
enum class SerialParity : int { none = 0, odd = 1, even = 2 };
enum class SerialFlowControl : int { none = 0 };

// Every baud rate of the enumeration, ascending.
QList<SerialBaudRate> serialBaudRates();
// The entry whose number equals the given rate, if any.
std::optional<SerialBaudRate> serialBaudRateFromInt(int bitsPerSecond);

// The write of ModbusSerialPort::exchange: whether the line fell silent in time, the
// bytes it wrote, the bytes that arrived while it waited (late or surplus bytes of an
// earlier answer), which were discarded, and how long the line had been silent, by the
// port's own clock, when the write began (never less than the gap asked for).
struct SilentWrite {
    bool silent = false;
    int written = 0;
    QByteArray discarded;
    std::chrono::microseconds quiet{0};
};

// What ModbusSerialPort::exchange did: the request's silent write, then the answer as far
// as it arrived.
struct SerialExchange {
    SilentWrite sent;
    QByteArray answer;
};

// The length of a whole answer frame from its first bytes: 0 while more bytes are needed
// to tell, -1 when it cannot be told (see ModbusPdu::rtuAnswerLength).
using AnswerLength = std::function<int(QByteArrayView head)>;

// The serial line an RTU client drives. Implementations do their blocking work
// off the UI thread; every call returns at the latest after its time-out.
class ModbusSerialPort {
public:
    virtual ~ModbusSerialPort() = default;

    virtual QCoro::Task<bool> open() = 0;
    virtual QCoro::Task<> close() = 0;
    virtual bool isOpen() const = 0;
    // Why the opened line went away by itself (the device removed, the far end closed), in
    // words for the user; empty while it is open, after close() and for ports that cannot tell.
    virtual QString lossCause() const { return {}; }

    // Reads up to count bytes, returning when all have arrived or the time-out
    // has passed, with what arrived. A zero time-out returns at once with the
    // bytes already received. A closed port gives no bytes.
    virtual QCoro::Task<QByteArray> read(int count, std::chrono::microseconds timeout) = 0;
    // Writes the bytes; returns how many were written (0 on a closed port).
    virtual QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds timeout) = 0;
    // Discards what is waiting in both directions.
    virtual QCoro::Task<> flush() = 0;

    // True for a port that keeps the frame gap itself (exchange): one that does its I/O
    // on a thread of its own waits out the silence, writes the frame and reads the
    // answer there, to the microsecond and without handing back to the caller in
    // between. Other ports leave the gap to the caller, who waits through read().
    virtual bool writesAfterSilence() const { return false; }
    // A whole request on the port's own thread: waits until the line has been silent for
    // `gap` since the last byte the port read or wrote (or its opening), discarding what
    // arrives meanwhile, then writes the frame; gives up (silent false, nothing written)
    // when the line is not silent within `writeTimeout`, and the write has
    // `writeTimeout` of its own. When the whole frame was written, reads until the answer
    // has `headBytes` bytes and then the length `answerLength` gives for them, or until
    // `answerTimeout` after the write has passed. Ports without it do nothing.
    virtual QCoro::Task<SerialExchange> exchange(QByteArray frame, std::chrono::microseconds gap,
                                                 std::chrono::microseconds writeTimeout, int headBytes,
                                                 AnswerLength answerLength, std::chrono::microseconds answerTimeout);

    virtual SerialBaudRate baudRate() const = 0;
    virtual SerialDataBits dataBits() const = 0;
    virtual SerialStopBits stopBits() const = 0;
    virtual SerialParity parity() const = 0;

    // Time of one character on the line: start bit, data bits, parity bit, stop bits.
    std::chrono::microseconds characterTime() const;
};
