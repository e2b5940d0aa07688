/*
 * Turns the integer codes of the gateway channels into enumeration values, each through a table of
 * its values and a fallback, and gives every value its bare name and its qualified log text. The
 * fromInt functions share one linear search, and the pellixName overloads are plain switches. Each
 * pellixText overload puts the enumeration's name in front of what pellixName returns, so a
 * changed name shows in both forms.
 */
#include "lib_pellix/pellix_enums.h"

#include <array>
#include <utility>

namespace {

// Walks the table in order and returns the first value whose underlying number equals the code,
// else the fallback. The code is compared as qint64, so a negative or very large code just misses
// every entry: tlsStatusFromInt(4) gives handshakeComplete, while tlsStatusFromInt(-1) or
// tlsStatusFromInt(9) gives error. A linear search is enough for tables of at most fifteen
// entries.
template<typename E, size_t N>
E fromCode(const std::array<E, N> &values, qint64 code, E fallback)
{
    for (E v : values)
        if (static_cast<qint64>(v) == code)
            return v;
    return fallback;
}

// Each table must hold every enumerator of its type: one left out could never come from a code,
// and its code would give the fallback instead.
constexpr std::array kTlsStatuses = {TlsStatus::idle,      TlsStatus::wait4cert,         TlsStatus::wait4hello,
                                     TlsStatus::wait4hash, TlsStatus::handshakeComplete, TlsStatus::rejected,
                                     TlsStatus::timeout,   TlsStatus::error};
constexpr std::array kRemoteStates = {RemotePasswordState::unknown, RemotePasswordState::noPassword,
                                      RemotePasswordState::passwordSet};
constexpr std::array kAuthStatuses = {PasswordAuthStatus::invalid, PasswordAuthStatus::accepted,
                                      PasswordAuthStatus::declined, PasswordAuthStatus::error};
constexpr std::array kResponses = {FileTransferResponse::ftUnknown,   FileTransferResponse::ftAccepted,
                                   FileTransferResponse::ftRejected,  FileTransferResponse::ftCrcError,
                                   FileTransferResponse::ftSizeError, FileTransferResponse::ftComplete,
                                   FileTransferResponse::ftCanceled,  FileTransferResponse::ftNotSupported};
constexpr std::array kOpStatuses = {FileOpStatusCode::fsUnknown, FileOpStatusCode::fsFileFound,
                                    FileOpStatusCode::fsFileNotFound, FileOpStatusCode::fsError};
// The Modbus codes have gaps, so a code such as 7 or 100 finds no entry and gives unknownError,
// the same value as code 238. Table order does not change any result, since no two enumerators
// share a code.
constexpr std::array kModbusErrors = {
    PellixModBusError::noError,           PellixModBusError::illegalFunction,
    PellixModBusError::illegalDataAddress, PellixModBusError::illegalDataValue,
    PellixModBusError::slaveDeviceFailure, PellixModBusError::acknowledge,
    PellixModBusError::slaveDeviceBusy,    PellixModBusError::gatewayTargetNoResponse,
    PellixModBusError::invalidParameter,   PellixModBusError::crcError,
    PellixModBusError::packetLength,       PellixModBusError::jsonParseError,
    PellixModBusError::wrongRequest,       PellixModBusError::timeout,
    PellixModBusError::unknownError};

// Builds the log text as enumeration name, point, value name: ("TlsStatus", "timeout") gives
// "TlsStatus.timeout".
QString qualified(const char *enumName, const QString &valueName)
{
    return QLatin1String(enumName) + QLatin1Char('.') + valueName;
}

} // namespace

// An unknown code and code 7 both give error, so the result cannot tell them apart.
TlsStatus tlsStatusFromInt(qint64 code)
{
    return fromCode(kTlsStatuses, code, TlsStatus::error);
}

// Code 0 and any unlisted code, such as 3, both give unknown.
RemotePasswordState remotePasswordStateFromInt(qint64 code)
{
    return fromCode(kRemoteStates, code, RemotePasswordState::unknown);
}

PasswordAuthStatus passwordAuthStatusFromInt(qint64 code)
{
    // As with TLS, an unknown code and code 3 give the same value, error.
    return fromCode(kAuthStatuses, code, PasswordAuthStatus::error);
}

FileTransferResponse fileTransferResponseFromInt(qint64 code)
{
    // The fallback ftUnknown is also the value of code 255, so 255 and every unlisted code, such
    // as 7, end up equal.
    return fromCode(kResponses, code, FileTransferResponse::ftUnknown);
}

FileOpStatusCode fileOpStatusCodeFromInt(qint64 code)
{
    return fromCode(kOpStatuses, code, FileOpStatusCode::fsUnknown);
}

PellixModBusError pellixModBusErrorFromInt(qint64 code)
{
    return fromCode(kModbusErrors, code, PellixModBusError::unknownError);
}

// Every enumerator has a case; only a number cast into the type outside its enumerators reaches
// the final return and gets an empty name.
QString pellixName(PellixDeviceState value)
{
    switch (value) {
    case PellixDeviceState::invalid:
        return QStringLiteral("invalid");
    case PellixDeviceState::initialized:
        return QStringLiteral("initialized");
    case PellixDeviceState::idle:
        return QStringLiteral("idle");
    case PellixDeviceState::scanning:
        return QStringLiteral("scanning");
    case PellixDeviceState::connecting:
        return QStringLiteral("connecting");
    case PellixDeviceState::connected:
        return QStringLiteral("connected");
    case PellixDeviceState::encrypted:
        return QStringLiteral("encrypted");
    case PellixDeviceState::authenticated:
        return QStringLiteral("authenticated");
    }
    return QString();
}

// The names are the enumerators' own, so code 2 read through tlsStatusFromInt logs as wait4hello.
QString pellixName(TlsStatus value)
{
    switch (value) {
    case TlsStatus::idle:
        return QStringLiteral("idle");
    case TlsStatus::wait4cert:
        return QStringLiteral("wait4cert");
    case TlsStatus::wait4hello:
        return QStringLiteral("wait4hello");
    case TlsStatus::wait4hash:
        return QStringLiteral("wait4hash");
    case TlsStatus::handshakeComplete:
        return QStringLiteral("handshakeComplete");
    case TlsStatus::rejected:
        return QStringLiteral("rejected");
    case TlsStatus::timeout:
        return QStringLiteral("timeout");
    case TlsStatus::error:
        return QStringLiteral("error");
    }
    return QString();
}

QString pellixName(RemotePasswordState value)
{
    switch (value) {
    case RemotePasswordState::unknown:
        return QStringLiteral("unknown");
    case RemotePasswordState::noPassword:
        return QStringLiteral("noPassword");
    case RemotePasswordState::passwordSet:
        return QStringLiteral("passwordSet");
    }
    return QString();
}

QString pellixName(PasswordAuthStatus value)
{
    switch (value) {
    case PasswordAuthStatus::invalid:
        return QStringLiteral("invalid");
    case PasswordAuthStatus::accepted:
        return QStringLiteral("accepted");
    case PasswordAuthStatus::declined:
        return QStringLiteral("declined");
    case PasswordAuthStatus::error:
        return QStringLiteral("error");
    }
    return QString();
}

// The names follow the enumerators, not their codes: code 255 reads ftUnknown and code 0 reads
// ftAccepted.
QString pellixName(FileTransferResponse value)
{
    switch (value) {
    case FileTransferResponse::ftUnknown:
        return QStringLiteral("ftUnknown");
    case FileTransferResponse::ftAccepted:
        return QStringLiteral("ftAccepted");
    case FileTransferResponse::ftRejected:
        return QStringLiteral("ftRejected");
    case FileTransferResponse::ftCrcError:
        return QStringLiteral("ftCrcError");
    case FileTransferResponse::ftSizeError:
        return QStringLiteral("ftSizeError");
    case FileTransferResponse::ftComplete:
        return QStringLiteral("ftComplete");
    case FileTransferResponse::ftCanceled:
        return QStringLiteral("ftCanceled");
    case FileTransferResponse::ftNotSupported:
        return QStringLiteral("ftNotSupported");
    }
    return QString();
}

QString pellixName(FileOpStatusCode value)
{
    switch (value) {
    case FileOpStatusCode::fsUnknown:
        return QStringLiteral("fsUnknown");
    case FileOpStatusCode::fsFileFound:
        return QStringLiteral("fsFileFound");
    case FileOpStatusCode::fsFileNotFound:
        return QStringLiteral("fsFileNotFound");
    case FileOpStatusCode::fsError:
        return QStringLiteral("fsError");
    }
    return QString();
}

// The name leaves out the code: slaveDeviceBusy is 6 and gatewayTargetNoResponse is 11, so a log
// line that needs the number must add it itself.
QString pellixName(PellixModBusError value)
{
    switch (value) {
    case PellixModBusError::noError:
        return QStringLiteral("noError");
    case PellixModBusError::illegalFunction:
        return QStringLiteral("illegalFunction");
    case PellixModBusError::illegalDataAddress:
        return QStringLiteral("illegalDataAddress");
    case PellixModBusError::illegalDataValue:
        return QStringLiteral("illegalDataValue");
    case PellixModBusError::slaveDeviceFailure:
        return QStringLiteral("slaveDeviceFailure");
    case PellixModBusError::acknowledge:
        return QStringLiteral("acknowledge");
    case PellixModBusError::slaveDeviceBusy:
        return QStringLiteral("slaveDeviceBusy");
    case PellixModBusError::gatewayTargetNoResponse:
        return QStringLiteral("gatewayTargetNoResponse");
    case PellixModBusError::invalidParameter:
        return QStringLiteral("invalidParameter");
    case PellixModBusError::crcError:
        return QStringLiteral("crcError");
    case PellixModBusError::packetLength:
        return QStringLiteral("packetLength");
    case PellixModBusError::jsonParseError:
        return QStringLiteral("jsonParseError");
    case PellixModBusError::wrongRequest:
        return QStringLiteral("wrongRequest");
    case PellixModBusError::timeout:
        return QStringLiteral("timeout");
    case PellixModBusError::unknownError:
        return QStringLiteral("unknownError");
    }
    return QString();
}

// An empty name from pellixName still gets the prefix, so a value outside the enumerators logs as
// "PellixDeviceState.".
QString pellixText(PellixDeviceState value)
{
    return qualified("PellixDeviceState", pellixName(value));
}

QString pellixText(TlsStatus value)
{
    return qualified("TlsStatus", pellixName(value));
}

QString pellixText(RemotePasswordState value)
{
    return qualified("RemotePasswordState", pellixName(value));
}

QString pellixText(PasswordAuthStatus value)
{
    return qualified("PasswordAuthStatus", pellixName(value));
}

QString pellixText(FileTransferResponse value)
{
    return qualified("FileTransferResponse", pellixName(value));
}

QString pellixText(FileOpStatusCode value)
{
    return qualified("FileOpStatusCode", pellixName(value));
}

// For example, pellixModBusErrorFromInt(226) followed by pellixText gives
// "PellixModBusError.crcError".
QString pellixText(PellixModBusError value)
{
    return qualified("PellixModBusError", pellixName(value));
}
