#pragma once

#include "lib_pellix/pellix_enums.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

// One value a gateway advertises.
struct Register {
    QString name;
    QString unit;
    QVariant value = qint64(0); // the JSON value unchanged: a number, a text or null (invalid)

    // Fills this record from one object of a gateway's "advValues" list: "index" must be an
    // integer, "name", "type" and "unit" texts; "value" is taken as it is. Raises Exception
    // naming the key that is missing or of the wrong type.
    Register &fromJson(const nlohmann::json &entry);
};

// One scanned gateway, as the device-list events describe it.
struct GateWay {
    QString macAddress;
    QString gatewayname;
    QString location;
    int rssi = 0; // dBm
    bool isConnected = false;
    // Advertised values by index, in the order the indexes first appeared.
    std::vector<std::pair<qint64, Register>> advValues;

    // Fills this record (new or stored) from one gateway object of the device list.
    // Registers are updated in place by index; an index missing from a later entry keeps
    // its last register. Raises Exception at the first key that is missing (where
    // required) or of the wrong type; fields assigned before it keep their new values.
    GateWay &fromJson(const nlohmann::json &entry);

    const Register *advValue(qint64 index) const;
};

// The current file transfer; one object for the client's life.
struct FileTransferStatus {
    qint64 totalSize = 0;
    qint64 currentSize = 0;
    int percent = 0;
    int fileHandle = -1; // -1: no incoming file accepted
    QByteArray data;
    bool isComplete = false;
    bool notifyOnlyWhenComplete = true;
    FileTransferResponse ftResponse = FileTransferResponse::ftUnknown;

    void reset() { *this = FileTransferStatus(); }
};

// The current file request.
struct FileOpStatus {
    QString fileUrl;
    FileOpStatusCode ftStatus = FileOpStatusCode::fsUnknown;
    int error = 0;
    bool noRequestPending = true;

    void reset() { *this = FileOpStatus(); }
};

// The last file the gateway announced.
struct FileAnnounceInfo {
    QString fileName;
    qint64 fileSize = 0;
    int fileHandle = -1;
};

// Reading of decoded JSON with the types the gateway texts must have. Each raises
// Exception "<key>: <what is wrong>" on a missing key (where required) or wrong type.
namespace pellix_json {

const nlohmann::json *find(const nlohmann::json &object, const char *key);
qint64 requireInt(const nlohmann::json &object, const char *key);
qint64 intOr(const nlohmann::json &object, const char *key, qint64 fallback);
QString requireText(const nlohmann::json &object, const char *key);
QString textOr(const nlohmann::json &object, const char *key, const QString &fallback);
bool boolOr(const nlohmann::json &object, const char *key, bool fallback);
// A JSON scalar as a QVariant: integer -> qint64, real -> double, text -> QString,
// truth value -> bool, null -> invalid; lists and objects as their JSON text.
QVariant toVariant(const nlohmann::json &value);
// The text form of any JSON value ("12", "C0:FF:EE:00:00:01", "null").
QString toText(const nlohmann::json &value);

} // namespace pellix_json
