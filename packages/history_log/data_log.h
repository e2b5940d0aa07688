#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

// One channel of a data log, from a channel-definition text "<name>:<type>:<byteLength>:<aggregation>".
struct HistoryFieldDef {
    QString name;          // trimmed, not empty
    QString type;          // trimmed, upper case, not empty: U32, U64, F32, F64 decode as numbers
    qint64 byteLength = 0; // width of one value in bytes
    qint64 aggregation = 0; // 1: three values per record (average, minimum, maximum); else one

    // Bytes the channel takes in each record.
    qint64 recordBytes() const { return aggregation == 1 ? byteLength * 3 : byteLength; }
};

bool operator==(const HistoryFieldDef &a, const HistoryFieldDef &b);

// How a channel's values become texts, from its type and width (see decodeFieldValue).
enum class HistoryValueKind { unsignedNumber, float32, float64, raw };
HistoryValueKind historyValueKind(const HistoryFieldDef &field);

// The channel texts of a History.log entry as definitions, in order. Texts with fewer
// than four fields, an empty name or type, or a width or aggregation that is no integer
// are left out; fields after the fourth are ignored.
QList<HistoryFieldDef> parseFieldDefs(const QStringList &channelTexts);

// The fixed record layout of a data log, worked out once from its channels.
struct DataLogLayout {
    QList<HistoryFieldDef> fields;
    qint64 recordSize = 0;
    // The keys of every record, in channel order; a key that two channels produce
    // appears once, at its first place, and holds the later channel's value.
    QStringList keys;
    // Per channel, in channel order: the key index of each of its values (one, or three
    // when aggregated) and whether it is a runtime or an error channel.
    struct Channel {
        std::array<qsizetype, 3> columns{-1, -1, -1};
        bool runtime = false;
        bool error = false;
        HistoryValueKind kind = HistoryValueKind::raw;
    };
    QList<Channel> channels;
};

// Throws Exception naming the channel when a byte length is negative or the record
// size does not fit in 64 bits. No channels, or only zero widths: record size 0.
DataLogLayout makeDataLogLayout(const QList<HistoryFieldDef> &fields);

// One decoded record.
struct DataLogRecord {
    QStringList values; // one value text per key of the layout, in key order
    std::optional<quint64> errorCode;     // status word of the record's error channel
    std::optional<int> errorBitWidth;     // 8 x the error channel's byte length
    std::optional<quint64> runtime;       // runtime counter in seconds
};

// The whole records of a data log and the bytes after the last one.
struct DecodedLogResult {
    QStringList keys;
    QList<DataLogRecord> records;
    qint64 remainder = 0;

    // The value text of `key` in record `record`, or none when there is no such key.
    std::optional<QString> value(qsizetype record, QStringView key) const;
};

// Whole records in `size` bytes, and the bytes left after them (0 and 0 for record size 0).
qint64 dataLogRecordCount(qint64 size, const DataLogLayout &layout);
qint64 dataLogRemainder(qint64 size, const DataLogLayout &layout);

// Record `index` (0 <= index < dataLogRecordCount) of the data log `bytes`.
DataLogRecord decodeDataLogRecord(QByteArrayView bytes, const DataLogLayout &layout, qint64 index);
// The same into `record`, all of whose fields are set anew; texts of `record` that no one
// else shares keep their buffers, so decoding record after record into one object
// allocates nothing once the texts have grown.
void decodeDataLogRecordInto(QByteArrayView bytes, const DataLogLayout &layout, qint64 index, DataLogRecord &record);

// Hands the records of `bytes` to `consume` one by one, in file order, without keeping
// them; `consume` returns false to stop. Returns false when stopped early. The records
// are decoded into one object: a consumer that keeps a record moves it away (or copies
// its texts, which are then shared and not written over).
bool forEachDataLogRecord(QByteArrayView bytes, const DataLogLayout &layout,
                          const std::function<bool(qint64 index, DataLogRecord &&record)> &consume);

// Keeps every record of a decode run (see decodeDataLogInBackground for the collector's calls).
class DecodedLogCollector {
public:
    using Result = DecodedLogResult;
    void start(const DataLogLayout &layout, qint64 recordCount, qint64 remainder);
    void add(qint64 index, DataLogRecord &&record);
    DecodedLogResult finish() &&;

private:
    DecodedLogResult m_result;
};

// Decodes a whole data log. Throws Exception as makeDataLogLayout does.
DecodedLogResult decodeDataLog(QByteArrayView bytes, const QList<HistoryFieldDef> &fields);

// A big-endian unsigned integer of 1, 2, 4 or 8 bytes at `offset`; none for any other
// width or when the bytes are not all inside `bytes`.
std::optional<quint64> readUnsignedValue(QByteArrayView bytes, qint64 offset, qint64 width);

// The text of one value of `field` at `offset`: decimal (or the runtime text for a
// runtime channel) for U32/4 and U64/8, the shortest round-trip number for F32/4 (widened)
// and F64/8, otherwise "raw:" and the bytes in hexadecimal ("raw:12 34");
// "decode-error" when the value's bytes are not all inside `bytes`.
QString decodeFieldValue(QByteArrayView bytes, qint64 offset, const HistoryFieldDef &field);

// Channels named "RT"/"RUNTIME" and "ERR"/"ERROR" (trimmed, any case).
bool isRuntimeField(QStringView name);
bool isErrorField(QStringView name);

// "0x" and the status word in upper-case hexadecimal, two digits per byte: 5 in 2 bytes is "0x0005".
QString formatErrorHex(quint64 value, qint64 byteLength);

// "<days>d <hours>h <minutes>m <seconds>s": 90061 is "1d 1h 1m 1s".
QString formatRuntime(quint64 seconds);

// A runtime text of that form read back as seconds (white space between the groups may
// vary); none when it does not match or does not fit in 64 bits.
std::optional<qint64> parseRuntimeText(const QString &text);

// The sensor's current runtime in seconds, from its runtime text (SensorInterface::getRTCount);
// none when the text does not read or the request fails.
QCoro::Task<std::optional<qint64>> readCurrentRuntimeSeconds(QCoro::Task<QString> runtimeText);
