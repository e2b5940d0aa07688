/*
 * Maps response codes to printable names, and maps exception bytes from device answers to response
 * codes.
 */
#include "modbus_client/modbus_response_code.h"

QString modbusResponseCodeName(ModbusResponseCode code)
{
    // Each enumerator has its own case. A value outside the enumeration falls through to the final
    // return and is named undefinedErrorCode.
    switch (code) {
    case ModbusResponseCode::requestSucceed: return QStringLiteral("requestSucceed");
    case ModbusResponseCode::illegalFunction: return QStringLiteral("illegalFunction");
    case ModbusResponseCode::illegalDataAddress: return QStringLiteral("illegalDataAddress");
    case ModbusResponseCode::illegalDataValue: return QStringLiteral("illegalDataValue");
    case ModbusResponseCode::serverDeviceFailure: return QStringLiteral("serverDeviceFailure");
    case ModbusResponseCode::acknowledge: return QStringLiteral("acknowledge");
    case ModbusResponseCode::serverDeviceBusy: return QStringLiteral("serverDeviceBusy");
    case ModbusResponseCode::negativeAcknowledge: return QStringLiteral("negativeAcknowledge");
    case ModbusResponseCode::memoryParityError: return QStringLiteral("memoryParityError");
    case ModbusResponseCode::gatewayPathUnavailable: return QStringLiteral("gatewayPathUnavailable");
    case ModbusResponseCode::gatewayTargetDeviceFailedToRespond:
        return QStringLiteral("gatewayTargetDeviceFailedToRespond");
    case ModbusResponseCode::connectionFailed: return QStringLiteral("connectionFailed");
    case ModbusResponseCode::requestTimeout: return QStringLiteral("requestTimeout");
    case ModbusResponseCode::requestTxFailed: return QStringLiteral("requestTxFailed");
    case ModbusResponseCode::requestRxFailed: return QStringLiteral("requestRxFailed");
    case ModbusResponseCode::requestRxWrongUnitId: return QStringLiteral("requestRxWrongUnitId");
    case ModbusResponseCode::requestRxWrongFunctionCode: return QStringLiteral("requestRxWrongFunctionCode");
    case ModbusResponseCode::undefinedErrorCode: return QStringLiteral("undefinedErrorCode");
    }
    return QStringLiteral("undefinedErrorCode");
}

ModbusResponseCode modbusResponseCodeFromException(quint8 exceptionCode)
{
    switch (exceptionCode) {
    // Only the listed bytes are cast directly, because their enumerator values equal the wire
    // bytes. 0x00, 0x09 and anything above 0x0B give undefinedErrorCode. For example, 0x02 gives
    // illegalDataAddress, while 0x09 gives undefinedErrorCode.
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
    case 0x06: case 0x07: case 0x08: case 0x0A: case 0x0B:
        return static_cast<ModbusResponseCode>(exceptionCode);
    default:
        return ModbusResponseCode::undefinedErrorCode;
    }
}
