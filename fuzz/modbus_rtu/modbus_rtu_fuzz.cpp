// RTU answers through the RTU client, over a serial line that hands out the fuzz input
// in pieces once a request was written. Properties: a request the client calls a success
// had an answer with a valid CRC, and its decoded number encodes back to the answer's
// bytes; every request ends; the line is usable for the next request.

#include "../fuzz_support.h"

#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"

#include <QCoro/QCoroTask>

#include <cmath>

namespace {

// A line that stays silent until a request is written, then delivers the script's next
// answer in pieces of the sizes the script gives.
class ScriptedLine : public ModbusSerialPort {
public:
    explicit ScriptedLine(QByteArray script) : m_script(std::move(script)) {}

    QCoro::Task<bool> open() override { co_return m_open = true; }
    QCoro::Task<> close() override
    {
        m_open = false;
        co_return;
    }
    bool isOpen() const override { return m_open; }
    QCoro::Task<QByteArray> read(int count, std::chrono::microseconds) override
    {
        if (!m_open || !m_answering || m_at >= m_script.size())
            co_return QByteArray();
        // Each piece: one length byte (0 ends the answer), then that many bytes.
        const int piece = static_cast<quint8>(m_script[m_at++]) % 64;
        if (piece == 0) {
            m_answering = false;
            co_return QByteArray();
        }
        const QByteArray bytes = m_script.mid(m_at, std::min(piece, count));
        m_at += bytes.size();
        co_return bytes;
    }
    QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds) override
    {
        m_answering = m_open;
        co_return m_open ? static_cast<int>(bytes.size()) : 0;
    }
    QCoro::Task<> flush() override { co_return; }
    SerialBaudRate baudRate() const override { return SerialBaudRate::b19200; }
    SerialDataBits dataBits() const override { return SerialDataBits::bits8; }
    SerialStopBits stopBits() const override { return SerialStopBits::one; }
    SerialParity parity() const override { return SerialParity::even; }

private:
    QByteArray m_script;
    qsizetype m_at = 0;
    bool m_open = false;
    bool m_answering = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const quint8 selector = data[0];
    auto line = std::make_shared<ScriptedLine>(QByteArray(reinterpret_cast<const char *>(data + 1),
                                                          static_cast<qsizetype>(size - 1)));
    auto client = ModbusClientRtu::create(line, std::chrono::milliseconds(1000));
    FUZZ_CHECK(QCoro::waitFor(client->connect()));
    const auto type = static_cast<ModbusNumberType>(selector % 6);
    const auto order = static_cast<WordOrder>((selector >> 3) & 3);
    const ModbusNumberElement element(QStringLiteral("n"), {}, ModbusElementType::holdingRegister, 100, type, order);
    for (int i = 0; i < 3; ++i) {
        ModbusRequest request = element.getReadRequest(1);
        const ModbusResponseCode code = QCoro::waitFor(client->send(request));
        if (code != ModbusResponseCode::requestSucceed)
            continue;
        const QByteArray answer = request.answerPdu();
        FUZZ_CHECK(request.value().has_value() && answer.size() >= 2 + byteCount(type));
        const ModbusValue value = *request.value();
        if (const double *real = std::get_if<double>(&value); real && std::isnan(*real))
            continue;
        FUZZ_CHECK(encodeNumber(type, value, order) == answer.mid(2, byteCount(type)));
    }
    return 0;
}
