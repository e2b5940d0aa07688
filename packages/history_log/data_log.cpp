/*
 * Decodes fixed-size binary data-log records into per-key value texts. parseFieldDefs turns
 * channel texts into definitions, and makeDataLogLayout works out the record size and each
 * channel's key columns once. decodeDataLogRecordInto then walks the channels in order, advancing
 * a byte offset, and writes each value's text into the slot the layout chose. forEachDataLogRecord
 * reuses one record object for the whole run, and decodeDataLog drives a DecodedLogCollector
 * through start, one add per record, and finish. Runtime and error channels get their own texts
 * and are also kept as numbers on the record; parseRuntimeText reads a runtime text back.
 */
#include "history_log/data_log.h"

#include "history_log/history_entries.h"
#include "qr_utils/errors.h"
#include "qr_utils/format_utils.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Written into a slot by setValueText when a value's bytes are not all inside the data.
constexpr auto kDecodeError = "decode-error";

// True when [offset, offset + width) lies inside `bytes`; both ends are checked.
bool inRange(QByteArrayView bytes, qint64 offset, qint64 width)
{
    // Compares width with the space left after offset, so no sum can overflow; size 10, offset 8,
    // width 4 gives 4 <= 2, false.
    return offset >= 0 && width >= 0 && offset <= bytes.size() && width <= bytes.size() - offset;
}

quint64 readBigEndian(QByteArrayView bytes, qint64 offset, qint64 width)
{
    // Folds the bytes most significant first: 01 02 03 gives 0x010203. The caller has already
    // checked the range, and widths above 8 would shift bits out.
    quint64 value = 0;
    for (qint64 i = 0; i < width; ++i)
        value = (value << 8) | quint64(quint8(bytes[offset + i]));
    return value;
}

// `slot` becomes the Latin-1 text [begin, end). A slot that is no one else's keeps its
// buffer, so a record decoded into the same object again allocates nothing.
void setLatin1(QString &slot, const char *begin, const char *end)
{
    // The QString's UTF-16 buffer is written directly, each byte widened to one char16_t, which is
    // its Latin-1 code point.
    slot.resize(end - begin);
    std::copy(begin, end, reinterpret_cast<char16_t *>(slot.data()));
}

void setRawText(QString &slot, QByteArrayView bytes, qint64 offset, qint64 width)
{
    static constexpr char digits[] = "0123456789abcdef";
    // "raw:", two digits per byte and one space between bytes: width 2 gives 4 + 5 = 9 ("raw:12
    // 34"); the max keeps width 0 at plain "raw:".
    slot.resize(4 + std::max<qint64>(0, 3 * width - 1));
    char16_t *out = std::copy_n(u"raw:", 4, reinterpret_cast<char16_t *>(slot.data()));
    for (qint64 i = 0; i < width; ++i) {
        const auto b = quint8(bytes[offset + i]);
        if (i > 0)
            *out++ = u' ';
        *out++ = char16_t(digits[b >> 4]);
        *out++ = char16_t(digits[b & 0xF]);
    }
}

void setNumberText(QString &slot, double value)
{
    // Infinite and NaN values go to formatDouble, so writeShortestText only sees finite numbers.
    if (!std::isfinite(value)) {
        slot = formatDouble(QString(), value);
        return;
    }
    char text[40];
    setLatin1(slot, text, writeShortestText(value, text));
}

void setUnsignedText(QString &slot, quint64 value)
{
    // 24 chars hold the 20 decimal digits of the largest 64-bit value.
    char text[24];
    setLatin1(slot, text, std::to_chars(text, text + sizeof text, value).ptr);
}

char *writeRuntime(quint64 seconds, char *out)
{
    // Each group is decimal followed by its unit letter, and days are never wrapped: 90061 gives
    // 1d, 25 % 24 = 1h, 1501 % 60 = 1m, 1s.
    const auto group = [&out](quint64 n, char unit) {
        out = std::to_chars(out, out + 20, n).ptr;
        *out++ = unit;
    };
    group(seconds / 86400, 'd');
    *out++ = ' ';
    group((seconds / 3600) % 24, 'h');
    *out++ = ' ';
    group((seconds / 60) % 60, 'm');
    *out++ = ' ';
    group(seconds % 60, 's');
    return out;
}

char *writeErrorHex(quint64 value, qint64 byteLength, char *out)
{
    // Two digits per byte, clamped to 0..8 bytes so the padding never exceeds 16. A value wider
    // than the padding keeps all its digits. Example: 5 in 2 bytes gives 4 digits, 1 used, 3
    // zeros, "0x0005".
    const int digits = int(std::clamp<qint64>(byteLength, 0, 8) * 2);
    char hex[16];
    const int used = int(std::to_chars(hex, hex + sizeof hex, value, 16).ptr - hex);
    *out++ = '0';
    *out++ = 'x';
    out = std::fill_n(out, std::max(0, digits - used), '0');
    // to_chars writes lower-case letters; they are turned upper case here.
    return std::transform(hex, hex + used, out, [](char c) { return c >= 'a' ? char(c - 'a' + 'A') : c; });
}

bool sameName(QStringView name, QLatin1StringView a, QLatin1StringView b)
{
    // Trimmed and case-insensitive, so " rt " counts as a runtime name.
    const QStringView n = trimLogText(name);
    return n.compare(a, Qt::CaseInsensitive) == 0 || n.compare(b, Qt::CaseInsensitive) == 0;
}

// The value text of decodeFieldValue into `slot`, with the runtime test already made.
void setValueText(QString &slot, QByteArrayView bytes, qint64 offset, qint64 width, HistoryValueKind kind, bool runtime);

qsizetype keyColumn(QStringList &keys, const QString &key)
{
    // A key already present returns its existing column, so two channels with the same key share
    // one slot and the later one's value wins.
    const qsizetype existing = keys.indexOf(key);
    if (existing >= 0)
        return existing;
    keys.append(key);
    return keys.size() - 1;
}

} // namespace

bool operator==(const HistoryFieldDef &a, const HistoryFieldDef &b)
{
    return a.name == b.name && a.type == b.type && a.byteLength == b.byteLength && a.aggregation == b.aggregation;
}

QList<HistoryFieldDef> parseFieldDefs(const QStringList &channelTexts)
{
    QList<HistoryFieldDef> defs;
    for (const QString &text : channelTexts) {
        const QList<QStringView> fields = QStringView(text).split(u':');
        // Texts with too few fields are skipped; fields after the fourth are ignored.
        if (fields.size() < 4)
            continue;
        const std::optional<qint64> byteLength = parseLogInteger(trimLogText(fields[2]));
        const std::optional<qint64> aggregation = parseLogInteger(trimLogText(fields[3]));
        HistoryFieldDef def;
        def.name = trimLogText(fields[0]).toString();
        // Upper-cased so that "u32" matches the type tests in historyValueKind.
        def.type = trimLogText(fields[1]).toString().toUpper();
        if (def.name.isEmpty() || def.type.isEmpty() || !byteLength || !aggregation)
            continue;
        def.byteLength = *byteLength;
        def.aggregation = *aggregation;
        defs.append(std::move(def));
    }
    return defs;
}

DataLogLayout makeDataLogLayout(const QList<HistoryFieldDef> &fields)
{
    DataLogLayout layout;
    layout.fields = fields;
    constexpr qint64 maxSize = std::numeric_limits<qint64>::max();
    for (const HistoryFieldDef &field : fields) {
        if (field.byteLength < 0)
            throw Exception(QStringLiteral("Channel \"%1\" has a negative byte length (%2)")
                                .arg(field.name).arg(field.byteLength));
        // Aggregated channels take three values per record.
        const qint64 factor = field.aggregation == 1 ? 3 : 1;
        // Checked before adding: byteLength * factor must fit in what remains below the maximum.
        // Dividing avoids the overflow a multiplication could cause.
        if (field.byteLength > (maxSize - layout.recordSize) / factor)
            throw Exception(QStringLiteral("Channel \"%1\" makes the record size too large (byte length %2)")
                                .arg(field.name).arg(field.byteLength));
        layout.recordSize += field.byteLength * factor;

        DataLogLayout::Channel channel;
        if (field.aggregation == 1) {
            // The suffixes follow the order the three values sit in the record: average, minimum,
            // maximum.
            channel.columns[0] = keyColumn(layout.keys, field.name + QLatin1String(".avg"));
            channel.columns[1] = keyColumn(layout.keys, field.name + QLatin1String(".min"));
            channel.columns[2] = keyColumn(layout.keys, field.name + QLatin1String(".max"));
        } else {
            channel.columns[0] = keyColumn(layout.keys, field.name);
        }
        // Name and type tests are done once here rather than for every decoded record.
        channel.runtime = isRuntimeField(field.name);
        channel.error = isErrorField(field.name);
        channel.kind = historyValueKind(field);
        layout.channels.append(channel);
    }
    return layout;
}

std::optional<QString> DecodedLogResult::value(qsizetype record, QStringView key) const
{
    const qsizetype column = keys.indexOf(key);
    // Unknown keys and records out of range give none rather than an error.
    if (column < 0 || record < 0 || record >= records.size())
        return std::nullopt;
    return records[record].values[column];
}

qint64 dataLogRecordCount(qint64 size, const DataLogLayout &layout)
{
    // A record size of 0 gives 0 records and 0 remainder, which also avoids division by zero.
    return layout.recordSize > 0 ? size / layout.recordSize : 0;
}

qint64 dataLogRemainder(qint64 size, const DataLogLayout &layout)
{
    return layout.recordSize > 0 ? size % layout.recordSize : 0;
}

DataLogRecord decodeDataLogRecord(QByteArrayView bytes, const DataLogLayout &layout, qint64 index)
{
    DataLogRecord record;
    decodeDataLogRecordInto(bytes, layout, index, record);
    return record;
}

void decodeDataLogRecordInto(QByteArrayView bytes, const DataLogLayout &layout, qint64 index, DataLogRecord &record)
{
    // Existing strings are kept so their buffers are reused, and the optionals are reset so
    // nothing carries over from the previous record.
    record.values.resize(layout.keys.size());
    record.errorCode.reset();
    record.errorBitWidth.reset();
    record.runtime.reset();
    // Records lie back to back; within one, each channel follows the previous at an offset
    // advanced by its own bytes.
    qint64 offset = index * layout.recordSize;
    for (qsizetype i = 0; i < layout.fields.size(); ++i) {
        const HistoryFieldDef &field = layout.fields[i];
        const DataLogLayout::Channel &channel = layout.channels[i];
        if (field.aggregation == 1) {
            // average, minimum, maximum; never a runtime or status word, whatever the name
            for (int k = 0; k < 3; ++k)
                setValueText(record.values[channel.columns[k]], bytes, offset + k * field.byteLength, field.byteLength,
                             channel.kind, channel.runtime);
            offset += 3 * field.byteLength;
            continue;
        }
        QString &slot = record.values[channel.columns[0]];
        // Gives a value only for widths 1, 2, 4 or 8 that are in range; otherwise neither runtime
        // nor error is recorded and the slot gets the ordinary value text.
        const std::optional<quint64> value = readUnsignedValue(bytes, offset, field.byteLength);
        // Taken whatever the type: a "U16" runtime channel of width 2 gets raw text but still sets
        // the numeric runtime.
        if (value && channel.runtime)
            record.runtime = value;
        // Error channels show the status word as hex instead: an "ERR" channel of width 2 holding
        // 5 gives "0x0005", errorCode 5, errorBitWidth 16.
        if (value && channel.error) {
            char text[2 + 16];
            setLatin1(slot, text, writeErrorHex(*value, field.byteLength, text));
            record.errorCode = value;
            record.errorBitWidth = int(8 * field.byteLength);
        } else {
            setValueText(slot, bytes, offset, field.byteLength, channel.kind, channel.runtime);
        }
        offset += field.byteLength;
    }
}

bool forEachDataLogRecord(QByteArrayView bytes, const DataLogLayout &layout,
                          const std::function<bool(qint64, DataLogRecord &&)> &consume)
{
    // Bytes of a trailing partial record are never decoded.
    const qint64 count = dataLogRecordCount(bytes.size(), layout);
    // One record object for the whole run: what the consumer does not take away (by
    // moving the record or sharing its texts) is written over by the next record.
    DataLogRecord record;
    for (qint64 i = 0; i < count; ++i) {
        decodeDataLogRecordInto(bytes, layout, i, record);
        // A record moved away here is refilled on the next pass, since decodeDataLogRecordInto
        // resizes and resets every field.
        if (!consume(i, std::move(record)))
            return false;
    }
    return true;
}

void DecodedLogCollector::start(const DataLogLayout &layout, qint64 recordCount, qint64 remainder)
{
    // No records (or no layout): no keys either, only the remainder.
    if (recordCount > 0)
        m_result.keys = layout.keys;
    m_result.remainder = remainder;
    // Reserved up front so the appends in add do not reallocate.
    m_result.records.reserve(recordCount);
}

void DecodedLogCollector::add(qint64, DataLogRecord &&record)
{
    m_result.records.append(std::move(record));
}

// Rvalue-qualified, so the result can only be moved out of an expiring collector.
DecodedLogResult DecodedLogCollector::finish() &&
{
    return std::move(m_result);
}

DecodedLogResult decodeDataLog(QByteArrayView bytes, const QList<HistoryFieldDef> &fields)
{
    // Throws here, before any bytes are decoded, for an invalid layout.
    const DataLogLayout layout = makeDataLogLayout(fields);
    DecodedLogCollector collector;
    collector.start(layout, dataLogRecordCount(bytes.size(), layout), dataLogRemainder(bytes.size(), layout));
    // The collector keeps every record, so the callback never stops early.
    forEachDataLogRecord(bytes, layout, [&collector](qint64 index, DataLogRecord &&record) {
        collector.add(index, std::move(record));
        return true;
    });
    return std::move(collector).finish();
}

std::optional<quint64> readUnsignedValue(QByteArrayView bytes, qint64 offset, qint64 width)
{
    // The width is checked first, so any other width gives none even when its bytes are in range.
    if ((width != 1 && width != 2 && width != 4 && width != 8) || !inRange(bytes, offset, width))
        return std::nullopt;
    return readBigEndian(bytes, offset, width);
}

QString decodeFieldValue(QByteArrayView bytes, qint64 offset, const HistoryFieldDef &field)
{
    QString text;
    // The runtime flag comes from the name here, as makeDataLogLayout works it out per channel.
    setValueText(text, bytes, offset, field.byteLength, historyValueKind(field), isRuntimeField(field.name));
    return text;
}

HistoryValueKind historyValueKind(const HistoryFieldDef &field)
{
    const QString &type = field.type;
    const qint64 width = field.byteLength;
    // Type and width must both match: a "U32" channel of width 8 decodes as raw.
    if ((type == QLatin1String("U32") && width == 4) || (type == QLatin1String("U64") && width == 8))
        return HistoryValueKind::unsignedNumber;
    if (type == QLatin1String("F32") && width == 4)
        return HistoryValueKind::float32;
    if (type == QLatin1String("F64") && width == 8)
        return HistoryValueKind::float64;
    return HistoryValueKind::raw;
}

namespace {

void setValueText(QString &slot, QByteArrayView bytes, qint64 offset, qint64 width, HistoryValueKind kind, bool runtime)
{
    // One range check covers every kind, since the number kinds imply the width they read.
    if (!inRange(bytes, offset, width)) {
        slot = QLatin1String(kDecodeError);
        return;
    }
    switch (kind) {
    case HistoryValueKind::unsignedNumber: {
        const quint64 value = readBigEndian(bytes, offset, width);
        if (runtime) {
            char text[48];
            setLatin1(slot, text, writeRuntime(value, text));
        } else {
            setUnsignedText(slot, value);
        }
        return;
    }
    case HistoryValueKind::float32:
        // The 32 bits are reinterpreted as a float and then widened to double.
        setNumberText(slot, double(std::bit_cast<float>(quint32(readBigEndian(bytes, offset, 4)))));
        return;
    case HistoryValueKind::float64:
        setNumberText(slot, std::bit_cast<double>(readBigEndian(bytes, offset, 8)));
        return;
    case HistoryValueKind::raw:
        break;
    }
    // Raw channels reach this point through the break.
    setRawText(slot, bytes, offset, width);
}

} // namespace

bool isRuntimeField(QStringView name)
{
    return sameName(name, QLatin1StringView("RT"), QLatin1StringView("RUNTIME"));
}

bool isErrorField(QStringView name)
{
    return sameName(name, QLatin1StringView("ERR"), QLatin1StringView("ERROR"));
}

QString formatErrorHex(quint64 value, qint64 byteLength)
{
    char text[2 + 16];
    return QString::fromLatin1(text, writeErrorHex(value, byteLength, text) - text);
}

QString formatRuntime(quint64 seconds)
{
    char text[48];
    return QString::fromLatin1(text, writeRuntime(seconds, text) - text);
}

std::optional<qint64> parseRuntimeText(const QString &text)
{
    // Anchored to the whole trimmed text; the groups need white space between them, and no space
    // may sit between a number and its unit.
    static const QRegularExpression pattern(QStringLiteral("\\A([0-9]+)d\\s+([0-9]+)h\\s+([0-9]+)m\\s+([0-9]+)s\\z"));
    const QRegularExpressionMatch match = pattern.match(trimLogText(text));
    if (!match.hasMatch())
        return std::nullopt;
    static constexpr qint64 unitSeconds[] = {86400, 3600, 60, 1};
    qint64 total = 0;
    for (int group = 1; group <= 4; ++group) {
        bool ok = false;
        const qint64 n = match.capturedView(group).toLongLong(&ok);
        const qint64 unit = unitSeconds[group - 1];
        // Fails when a group's digits do not fit qint64, or when n * unit would push the total
        // past the maximum; the check divides before multiplying.
        if (!ok || n > (std::numeric_limits<qint64>::max() - total) / unit)
            return std::nullopt;
        total += n * unit;
    }
    return total;
}

QCoro::Task<std::optional<qint64>> readCurrentRuntimeSeconds(QCoro::Task<QString> runtimeText)
{
    // Any exception from the awaited task becomes none, as does a text that does not parse.
    try {
        co_return parseRuntimeText(co_await std::move(runtimeText));
    } catch (...) {
        co_return std::nullopt;
    }
}
