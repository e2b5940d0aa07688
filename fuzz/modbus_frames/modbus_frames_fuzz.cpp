// Modbus answers as they come off the wire: TCP frames cut from a receive buffer, RTU
// answer lengths, and an answer PDU checked against the request of a typed element and
// decoded into it. Properties: a cut frame lies inside the buffer and frames back to the
// same bytes; a decoded number encodes back to the answer's bytes.

#include "../fuzz_support.h"

#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/modbus_types.h"

#include <cmath>

namespace {

void tcpFrames(QByteArrayView rx)
{
    qsizetype at = 0;
    for (;;) {
        ModbusPdu::MbapFrame frame;
        const auto scan = ModbusPdu::nextMbapFrame(rx.sliced(at), &frame);
        if (scan != ModbusPdu::MbapScan::frame)
            break;
        FUZZ_CHECK(frame.size >= ModbusPdu::mbapHeaderSize + 1 && at + frame.size <= rx.size());
        FUZZ_CHECK(ModbusPdu::tcpFrame(frame.transactionId, frame.unitId, frame.pdu.toByteArray())
                   == rx.sliced(at, frame.size).toByteArray());
        at += frame.size;
    }
}

void typedAnswer(quint8 selector, const QByteArray &answer)
{
    const auto table = (selector & 1) ? ModbusElementType::inputRegister : ModbusElementType::holdingRegister;
    const auto type = static_cast<ModbusNumberType>((selector >> 1) % 6);
    const auto order = static_cast<WordOrder>((selector >> 4) & 3);
    const ModbusNumberElement element(QStringLiteral("n"), {}, table, 100, type, order);
    ModbusRequest request = element.getReadRequest(1);
    const ModbusResponseCode code = ModbusPdu::checkAnswer(request.pdu(), answer);
    const ModbusResponseCode outcome = request.finish(code, answer, nullptr);
    if (outcome != ModbusResponseCode::requestSucceed)
        return;
    FUZZ_CHECK(request.value().has_value());
    const ModbusValue value = *request.value();
    if (const double *real = std::get_if<double>(&value); real && std::isnan(*real))
        return; // NaN payloads are not kept through a real
    const QByteArray wire = answer.mid(2, byteCount(type));
    FUZZ_CHECK(encodeNumber(type, value, order) == wire);
}

void bytesAnswer(quint8 selector, const QByteArray &answer)
{
    const int bytes = 2 * (1 + selector % 8);
    const ModbusBytesElement element(QStringLiteral("b"), {}, ModbusElementType::holdingRegister, 7, bytes);
    ModbusRequest request = element.getReadRequest(1);
    if (request.finish(ModbusPdu::checkAnswer(request.pdu(), answer), answer, nullptr) == ModbusResponseCode::requestSucceed)
        FUZZ_CHECK(request.bytesValue() && request.bytesValue()->size() == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const quint8 selector = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    tcpFrames(rest);
    const int length = ModbusPdu::rtuAnswerLength(rest, selector);
    FUZZ_CHECK(length >= -1);
    typedAnswer(selector, rest);
    bytesAnswer(selector, rest);
    return 0;
}
