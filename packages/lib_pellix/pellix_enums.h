#pragma once

#include <QString>

// The states and codes the gateway client keeps and the gateway channels carry.
//
// Every enumeration has a text form for log lines, its name, a point and the value's
// name ("PellixDeviceState.authenticated"), written by pellixText(); pellixName() gives
// the value's name alone. fromInt-style functions turn a channel code into a value and
// fall back to the value named in their comment for an unknown code.

// The gateway link, in order: comparisons use the order.
enum class PellixDeviceState { invalid, initialized, idle, scanning, connecting, connected, encrypted, authenticated };

enum class TlsStatus {
    idle = 0,
    wait4cert = 1,
    wait4hello = 2,
    wait4hash = 3,
    handshakeComplete = 4,
    rejected = 5,
    timeout = 6,
    error = 7,
};

enum class RemotePasswordState { unknown = 0, noPassword = 1, passwordSet = 2 };

enum class PasswordAuthStatus { invalid = 0, accepted = 1, declined = 2, error = 3 };

enum class FileTransferResponse {
    ftUnknown = 255,
    ftAccepted = 0,
    ftRejected = 1,
    ftCrcError = 2,
    ftSizeError = 3,
    ftComplete = 4,
    ftCanceled = 5,
    ftNotSupported = 6,
};

enum class FileOpStatusCode { fsUnknown = 255, fsFileFound = 0, fsFileNotFound = 1, fsError = 2 };

// Outcome of a Modbus request over the gateway: the Modbus exception codes, the codes
// the gateway library reports, and the client's own results (wrongRequest, timeout).
enum class PellixModBusError {
    noError = 0,
    illegalFunction = 1,
    illegalDataAddress = 2,
    illegalDataValue = 3,
    slaveDeviceFailure = 4,
    acknowledge = 5,
    slaveDeviceBusy = 6,
    gatewayTargetNoResponse = 11,
    invalidParameter = 14,
    crcError = 226,
    packetLength = 229,
    jsonParseError = 50,
    wrongRequest = 51,
    timeout = 52,
    unknownError = 238,
};

TlsStatus tlsStatusFromInt(qint64 code);                       // unknown: error
RemotePasswordState remotePasswordStateFromInt(qint64 code);   // unknown: unknown
PasswordAuthStatus passwordAuthStatusFromInt(qint64 code);     // unknown: error
FileTransferResponse fileTransferResponseFromInt(qint64 code); // unknown: ftUnknown
FileOpStatusCode fileOpStatusCodeFromInt(qint64 code);         // unknown: fsUnknown
PellixModBusError pellixModBusErrorFromInt(qint64 code);       // unknown: unknownError

QString pellixName(PellixDeviceState value);
QString pellixName(TlsStatus value);
QString pellixName(RemotePasswordState value);
QString pellixName(PasswordAuthStatus value);
QString pellixName(FileTransferResponse value);
QString pellixName(FileOpStatusCode value);
QString pellixName(PellixModBusError value);

QString pellixText(PellixDeviceState value);
QString pellixText(TlsStatus value);
QString pellixText(RemotePasswordState value);
QString pellixText(PasswordAuthStatus value);
QString pellixText(FileTransferResponse value);
QString pellixText(FileOpStatusCode value);
QString pellixText(PellixModBusError value);
