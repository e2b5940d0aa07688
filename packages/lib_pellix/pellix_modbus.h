#pragma once

#include "lib_pellix/pellix_enums.h"
#include "qr_utils/errors.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

// A Modbus request over the gateway failed with an exception answer of the sensor or an
// answer that does not belong to the request. message() is the code's text form
// ("PellixModBusError.illegalDataAddress").
class PellixModbusException : public Exception {
public:
    explicit PellixModbusException(PellixModBusError code);
    PellixModBusError code() const { return m_code; }

private:
    PellixModBusError m_code;
};

// The value types a gateway Modbus request names in its "dataType". `other` stands for any
// name the client does not know; it is sent as "other" and its answer read as one number.
enum class PellixDataType { raw, uint8, int8, int16, uint16, int32, uint32, float_, other };

// The name the gateway expects ("float" for float_).
QString pellixDataTypeName(PellixDataType type);
// The type of a name; an unknown name gives other.
PellixDataType pellixDataTypeFromName(const QString &name);

// The register part of a gateway Modbus request; for reads the answer's value lands in data.
struct PellixModbusRegister {
    QString name;       // the caller's label for its logs; never sent
    int regAddr = 0;    // first register
    int numRegs = 0;    // 16-bit registers
    QString endianness; // word order name, "ABCD"
    PellixDataType dataType = PellixDataType::raw;
    // The value to write or the decoded answer: qint64, double, a QVariantList of either,
    // a QByteArray, or invalid (null).
    QVariant data = qint64(0);

    // data as the upper-case hexadecimal text of the request.
    QString valueToHexString() const;
    // Sets data from the answer's "data" list. Raises Exception when "data" is missing,
    // not a list, an empty list of numbers, or holds an element that cannot be read.
    void fromJson(const nlohmann::json &answer);
    // data as text for log lines.
    QString valueToString() const;
};

// What a Modbus request over the gateway came to, as one value. code is noError, timeout
// (no answer in time), unknownError (not sent), or, when refused is set, the value of an
// answer that refused the request: an exception answer of the sensor or an answer that does
// not belong to the request (wrongRequest).
struct PellixModbusResult {
    PellixModBusError code = PellixModBusError::noError;
    bool refused = false;

    bool ok() const { return code == PellixModBusError::noError; }
    // Raises PellixModbusException with the code of a refused request.
    void raiseIfRefused() const;
    bool operator==(const PellixModbusResult &) const = default;
};

// One gateway Modbus request: its JSON, its id and its one-shot result. Created with a
// new id from the process-wide counter (the first request of a run has id 1).
class PellixModbusRequest : public QObject {
    Q_OBJECT
public:
    PellixModbusRequest(int unitId, int functionCode, PellixModbusRegister reg);

    int id;           // Modbus unit id
    int fc;           // function code: 3 read, 16 write
    int timeout = 3000; // handed to the gateway library, ms
    PellixModbusRegister reg;

    qint64 reqId() const { return m_reqId; }

    // Compact JSON with the keys in the gateway's order: reqId, id, fc, regAddr, numRegs,
    // dataType, endianness, data, timeout.
    QString toJson() const;

    // Checks an answer and settles the result: noError completes, every other outcome fails
    // with its value. Raises Exception when the text is not a JSON object or cannot be read.
    void setResponse(const QString &jsonText);
    // The same for an answer the client has already parsed.
    void setResponse(const nlohmann::json &answer);
    // wrongRequest when "reqId" or "id" does not match; for a normal answer (fc <= 128) the
    // data is decoded into reg and the outcome is noError; an exception answer gives its
    // "error" code (238 when absent).
    PellixModBusError responseFromJson(const nlohmann::json &answer);
    // The request id an answer names ("reqId", a decimal text), or none.
    static std::optional<qint64> answerId(const nlohmann::json &answer);

    // The one-shot result.
    bool isSettled() const { return m_result.has_value(); }
    std::optional<PellixModBusError> result() const { return m_result; }
    void complete() { settle(PellixModBusError::noError); }
    void fail(PellixModBusError code) { settle(code); }

signals:
    void settled();

private:
    void settle(PellixModBusError code);

    qint64 m_reqId;
    std::optional<PellixModBusError> m_result;
};
