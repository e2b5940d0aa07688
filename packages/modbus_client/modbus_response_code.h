#pragma once

#include <QString>

// The outcome of one Modbus request: success, an exception code the device
// answered with, or a failure the client found itself. The numeric values of
// the exception codes are the ones on the wire.
enum class ModbusResponseCode : quint8 {
    requestSucceed = 0x00,
    illegalFunction = 0x01,
    illegalDataAddress = 0x02,
    illegalDataValue = 0x03,
    serverDeviceFailure = 0x04,
    acknowledge = 0x05,
    serverDeviceBusy = 0x06,
    negativeAcknowledge = 0x07,
    memoryParityError = 0x08,
    gatewayPathUnavailable = 0x0A,
    gatewayTargetDeviceFailedToRespond = 0x0B,
    // Found by the client.
    connectionFailed = 0xF0,   // not connected, or the link broke during the request
    requestTimeout = 0xF1,     // no answer within the request's response time-out
    requestTxFailed = 0xF2,    // the request could not be written completely
    requestRxFailed = 0xF3,    // the answer was malformed: checksum, length, contents
    requestRxWrongUnitId = 0xF4,
    requestRxWrongFunctionCode = 0xF5,
    undefinedErrorCode = 0xFF, // an exception code not listed above
};

// The client's printable name of a code, e.g. "requestTimeout".
QString modbusResponseCodeName(ModbusResponseCode code);

// The code of an exception answer's exception byte; unknown ones give undefinedErrorCode.
ModbusResponseCode modbusResponseCodeFromException(quint8 exceptionCode);
