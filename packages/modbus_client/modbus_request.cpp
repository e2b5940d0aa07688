/*
 * Implements ModbusRequest as a handle to a shared State. The constructor fills in the name, unit,
 * PDU, time-out and decoder, and finish() later records the done flag, response code, answer PDU
 * and decoded value in the same State, so every copy sees the outcome. A default-constructed
 * request has no State, and each accessor then returns a neutral value (empty name or bytes, unit
 * 0, requestTimeout, no value). The typed getters pick one alternative out of the decoded variant.
 */
#include "modbus_client/modbus_request.h"


struct ModbusRequest::State {
    QString name;
    quint8 unitId = 1;
    QByteArray pdu;
    std::optional<std::chrono::milliseconds> responseTimeout;
    Decoder decoder;
    bool done = false;
    ModbusResponseCode code = ModbusResponseCode::requestTimeout;
    QByteArray answer;
    std::optional<ModbusValue> value;
};

namespace {
// These static empty objects give the reference-returning getters something to refer to when there
// is no State.
const QString emptyName;
const QByteArray emptyBytes;
const std::optional<ModbusValue> noValue;
} // namespace

ModbusRequest::ModbusRequest(QString name, quint8 unitId, QByteArray pdu,
                             std::optional<std::chrono::milliseconds> responseTimeout, Decoder decoder)
    : d(std::make_shared<State>())
{
    d->name = std::move(name);
    d->unitId = unitId;
    d->pdu = std::move(pdu);
    d->responseTimeout = responseTimeout;
    d->decoder = std::move(decoder);
}

ModbusRequest ModbusRequest::custom(QString name, quint8 unitId, QByteArray pdu,
                                    std::optional<std::chrono::milliseconds> responseTimeout)
{
    // No decoder is passed, so finish() decodes nothing and value() stays empty for custom
    // requests.
    return ModbusRequest(std::move(name), unitId, std::move(pdu), responseTimeout);
}

const QString &ModbusRequest::name() const { return d ? d->name : emptyName; }
quint8 ModbusRequest::unitId() const { return d ? d->unitId : 0; }
quint8 ModbusRequest::functionCode() const
{
    // The function code is the PDU's first byte, and 0 means there is no State or the PDU is
    // empty.
    return d && !d->pdu.isEmpty() ? static_cast<quint8>(d->pdu[0]) : 0;
}
const QByteArray &ModbusRequest::pdu() const { return d ? d->pdu : emptyBytes; }

std::optional<std::chrono::milliseconds> ModbusRequest::responseTimeout() const
{
    return d ? d->responseTimeout : std::nullopt;
}

void ModbusRequest::setResponseTimeout(std::optional<std::chrono::milliseconds> timeout)
{
    // Without a State this call does nothing.
    if (d)
        d->responseTimeout = timeout;
}

bool ModbusRequest::isDone() const { return d && d->done; }
ModbusResponseCode ModbusRequest::responseCode() const
{
    return d ? d->code : ModbusResponseCode::requestTimeout;
}
const QByteArray &ModbusRequest::answerPdu() const { return d ? d->answer : emptyBytes; }
const std::optional<ModbusValue> &ModbusRequest::value() const { return d ? d->value : noValue; }

std::optional<qint64> ModbusRequest::intValue() const
{
    if (const auto &v = value(); v)
        if (const auto *i = std::get_if<qint64>(&*v))
            return *i;
    return std::nullopt;
}

std::optional<double> ModbusRequest::doubleValue() const
{
    if (const auto &v = value(); v) {
        if (const auto *r = std::get_if<double>(&*v))
            return *r;
        // An integer value is widened to double, so doubleValue() serves both integer and float
        // kinds.
        if (const auto *i = std::get_if<qint64>(&*v))
            return static_cast<double>(*i);
    }
    return std::nullopt;
}

std::optional<QByteArray> ModbusRequest::bytesValue() const
{
    if (const auto &v = value(); v)
        if (const auto *b = std::get_if<QByteArray>(&*v))
            return *b;
    return std::nullopt;
}

std::optional<QList<bool>> ModbusRequest::bitsValue() const
{
    if (const auto &v = value(); v)
        if (const auto *b = std::get_if<QList<bool>>(&*v))
            return *b;
    return std::nullopt;
}

ModbusResponseCode ModbusRequest::finish(ModbusResponseCode code, QByteArray answerPdu, Logger *valueLog)
{
    if (!d)
        return code;
    d->done = true;
    d->answer = std::move(answerPdu);
    // Clears any value left by an earlier finish(), so a later failed outcome cannot keep an
    // outdated value.
    d->value.reset();
    if (code == ModbusResponseCode::requestSucceed && d->decoder) {
        // Read answers carry function code and byte count before the data.
        d->value = d->decoder(d->answer.size() >= 2 ? QByteArrayView(d->answer).sliced(2) : QByteArrayView());
        if (!d->value) {
            // Only a successful answer is decoded. A decode failure downgrades the code to
            // requestRxFailed, and that downgraded code is both stored and returned.
            code = ModbusResponseCode::requestRxFailed;
        } else if (valueLog && valueLog->isLoggable(LogLevel::Info)) {
            valueLog->info(QStringLiteral("%1: %2").arg(d->name, modbusValueText(*d->value)));
        }
    }
    d->code = code;
    return code;
}
