#pragma once

#include "modbus_client/modbus_response_code.h"
#include "modbus_client/modbus_types.h"

#include "global_logger/logger.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One request to one unit: its protocol data unit, an optional response
// time-out of its own, and, once a client has sent it, the response code, the
// answer's PDU and the value decoded from it.
//
// Copies share one state, so a request can be handed to ModbusClient::send by
// value and inspected afterwards through the caller's copy. Requests come from
// the elements (ModbusNumberElement, ModbusBytesElement, ModbusBitElement) or
// from custom() for function codes the elements do not cover.
class ModbusRequest {
public:
    // Turns the data of a read answer (after function code and byte count) into the value.
    using Decoder = std::function<std::optional<ModbusValue>(QByteArrayView data)>;

    ModbusRequest() = default;
    ModbusRequest(QString name, quint8 unitId, QByteArray pdu, std::optional<std::chrono::milliseconds> responseTimeout = {},
                  Decoder decoder = {});

    // A request with any function code whose answer is laid out like a
    // multiple-register write (function code and four bytes), e.g. the vendor
    // function 100 with a PDU from ModbusPdu::vendorRequest.
    static ModbusRequest custom(QString name, quint8 unitId, QByteArray pdu,
                                std::optional<std::chrono::milliseconds> responseTimeout = {});

    bool isValid() const { return d != nullptr; }
    const QString &name() const;
    quint8 unitId() const;
    quint8 functionCode() const;
    const QByteArray &pdu() const;
    // The request's own time-out; none means the client's default.
    std::optional<std::chrono::milliseconds> responseTimeout() const;
    void setResponseTimeout(std::optional<std::chrono::milliseconds> timeout);

    // Set by the client when the request has ended.
    bool isDone() const;
    ModbusResponseCode responseCode() const;   // requestTimeout until done
    const QByteArray &answerPdu() const;       // function code + data, empty without answer
    // The decoded value of a successful read (none for writes and failures).
    const std::optional<ModbusValue> &value() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const; // integers converted
    std::optional<QByteArray> bytesValue() const;
    std::optional<QList<bool>> bitsValue() const;

    // For clients: records the outcome; a successful answer is decoded (and a
    // value that does not decode turns the code into requestRxFailed). Returns
    // the final code. Logs the decoded value at INFO on `valueLog`, the caller's
    // logger (none: not logged).
    ModbusResponseCode finish(ModbusResponseCode code, QByteArray answerPdu = {}, Logger *valueLog = nullptr);

private:
    struct State;
    std::shared_ptr<State> d;
};
