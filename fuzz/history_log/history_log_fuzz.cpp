// Fuzzes the reader of the sensor's log files. Input: one byte n, then n bytes of
// History.log text, then the data-log bytes. The channels of every History.log entry
// describe the data log. Besides crashes and sanitizer reports it checks properties:
// entries and channels are trimmed and not empty, the record count, size and remainder
// add up to the file length, a layout is refused exactly when a width is negative or the
// record size does not fit in 64 bits, random access gives the streamed records, every
// F32/F64 text reads back to the same value, and runtime texts read back to their seconds.

#include "../fuzz_support.h"

#include "history_log/data_log.h"
#include "history_log/history_entries.h"
#include "qr_utils/errors.h"

#include <QByteArrayView>
#include <QSet>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Compares lengths only, so it holds when the text is not empty and trimLogText removes nothing
// from it.
bool isTrimmedText(const QString &text)
{
    return !text.isEmpty() && trimLogText(text).size() == text.size();
}

// Independent of the regular expression: "D", ASCII digits, ".log".
bool looksLikeDataLog(const QString &name)
{
    // Six is the shortest possible match: "D", one digit and ".log". For example, "D1.log" passes,
    // "D.log" is too short, and "Dx1.log" fails at the 'x'.
    if (name.size() < 6 || name[0] != u'D' || !name.endsWith(QLatin1String(".log")))
        return false;
    // Only the characters between the leading "D" and the ".log" suffix are checked, and each must
    // be an ASCII digit.
    for (qsizetype i = 1; i < name.size() - 4; ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    }
    return true;
}

// Uses each entry's rawLine as the reference for the other fields: names, channels and the
// data-log rule are all judged against it.
void checkEntries(const QList<HistoryEntry> &entries)
{
    for (const HistoryEntry &e : entries) {
        FUZZ_CHECK((isTrimmedText(e.name)) && "entry name trimmed and not empty");
        FUZZ_CHECK((isTrimmedText(e.rawLine)) && "raw line trimmed and not empty");
        FUZZ_CHECK((!e.rawLine.contains(u'\n') && !e.rawLine.contains(u'\r') && !e.rawLine.contains(QChar(0))) && "raw line without line breaks");
        FUZZ_CHECK((e.isDataLog() == looksLikeDataLog(e.name)) && "data-log name rule");
        QSet<QString> keys;
        for (const auto &[key, value] : e.values) {
            FUZZ_CHECK((!keys.contains(key)) && "keys unique");
            keys.insert(key);
        }
        // channels come only from after the second "|"
        const qsizetype second = e.rawLine.indexOf(u'|', e.rawLine.indexOf(u'|') + 1);
        // Without two '|', the second search returns -1. For "a|b|c", second is 3 and channels
        // must start at index 4 or later.
        FUZZ_CHECK((second > 0 || e.channels.isEmpty()) && "no channels without a third part");
        for (const QString &c : e.channels) {
            FUZZ_CHECK((isTrimmedText(c)) && "channel trimmed and not empty");
            FUZZ_CHECK((e.rawLine.indexOf(c, second + 1) > second) && "channel text from the third part on");
        }
    }
}

// Refused exactly when a width is negative or the sum overflows (checked in 128 bits).
bool layoutShouldBeRefused(const QList<HistoryFieldDef> &defs)
{
    // Sums in 128 bits so a width near the qint64 limit cannot wrap before the comparison. A field
    // with aggregation 1 counts three times: width 4 adds 12.
    __int128 size = 0;
    for (const HistoryFieldDef &d : defs) {
        if (d.byteLength < 0)
            return true;
        size += __int128(d.byteLength) * (d.aggregation == 1 ? 3 : 1);
        // Checked after each addition, so the first field that pushes the sum past qint64 decides
        // the refusal.
        if (size > std::numeric_limits<qint64>::max())
            return true;
    }
    return false;
}

// Compares the four record fields that the decoder fills; the other record fields are not
// compared.
bool sameRecord(const DataLogRecord &a, const DataLogRecord &b)
{
    return a.values == b.values && a.errorCode == b.errorCode && a.errorBitWidth == b.errorBitWidth
        && a.runtime == b.runtime;
}

// Checks the definitions first, then requires makeDataLogLayout to agree with
// layoutShouldBeRefused in both directions before decoding anything.
void checkDecoded(QByteArrayView data, const QList<HistoryFieldDef> &defs)
{
    for (const HistoryFieldDef &d : defs)
        FUZZ_CHECK((isTrimmedText(d.name) && !d.type.isEmpty() && d.type == d.type.toUpper()) && "definition fields");

    DataLogLayout layout;
    try {
        layout = makeDataLogLayout(defs);
    } catch (const Exception &e) {
        FUZZ_CHECK((layoutShouldBeRefused(defs)) && "layout refused only for a negative width or overflow");
        FUZZ_CHECK((e.message().startsWith(QLatin1String("Channel \""))) && "refusal names the channel");
        return;
    }
    FUZZ_CHECK((!layoutShouldBeRefused(defs)) && "negative width or overflow refused");

    const DecodedLogResult r = decodeDataLog(data, defs);
    // A zero record size would make the count and remainder checks below meaningless, so it is
    // handled apart and only an empty result is accepted.
    if (layout.recordSize <= 0) {
        FUZZ_CHECK((r.records.isEmpty() && r.remainder == 0) && "record size 0: empty result");
        return;
    }
    FUZZ_CHECK((r.remainder >= 0 && r.remainder < layout.recordSize) && "remainder below record size");
    // Record size 10 and a 35-byte file give 3 records and remainder 5.
    FUZZ_CHECK((qint64(r.records.size()) * layout.recordSize + r.remainder == data.size()) && "records and remainder fill the file");
    FUZZ_CHECK((r.records.isEmpty() ? r.keys.isEmpty() : r.keys == layout.keys) && "keys");
    for (const DataLogRecord &record : r.records) {
        FUZZ_CHECK((record.values.size() == layout.keys.size()) && "one value per key");
        for (const QString &v : record.values)
            FUZZ_CHECK((!v.isEmpty()) && "value texts not empty");
        FUZZ_CHECK((record.errorCode.has_value() == record.errorBitWidth.has_value()) && "status word with its width");
        if (record.errorBitWidth) {
            const int w = *record.errorBitWidth;
            FUZZ_CHECK((w == 8 || w == 16 || w == 32 || w == 64) && "status word width");
            // Width 64 is excluded because shifting a 64-bit value by 64 is undefined; every
            // 64-bit word fits anyway.
            FUZZ_CHECK((w == 64 || *record.errorCode < (quint64(1) << w)) && "status word fits its width");
        }
    }
    // Random access is checked only at the first and the last index, against the records from the
    // full decode.
    if (!r.records.isEmpty()) {
        const qint64 last = r.records.size() - 1;
        FUZZ_CHECK((sameRecord(decodeDataLogRecord(data, layout, 0), r.records[0])) && "random access, first record");
        FUZZ_CHECK((sameRecord(decodeDataLogRecord(data, layout, last), r.records[last])) && "random access, last record");
    }
}

// The three special texts are mapped by hand. Every other text must be consumed completely by
// from_chars, which works on char, hence the Latin-1 copy.
double readBack(const QString &text)
{
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const auto [end, ec] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    FUZZ_CHECK((ec == std::errc() && end == latin.data() + latin.size()) && "number text reads back");
    return value;
}

void checkNumberText(const QString &text, double expected)
{
    const double back = readBack(text);
    if (std::isnan(expected)) {
        FUZZ_CHECK((std::isnan(back)) && "NaN reads back");
        return;
    }
    // Bits are compared rather than values, so -0.0 and 0.0 count as different.
    FUZZ_CHECK((std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(expected)) && "round trip");
    if (std::isfinite(expected)) {
        const bool exponent = text.contains(u'e');
        const double m = std::fabs(expected);
        // For example, 1e21 must use an exponent, 123.5 must not, and 0 never does.
        FUZZ_CHECK((exponent == (m != 0 && (m >= 1e21 || m < 1e-6))) && "exponent form exactly outside [1e-6, 1e21)");
        FUZZ_CHECK((exponent || text.contains(u'.')) && "a fraction part without exponent");
    }
}

void checkNumberTexts(QByteArrayView data)
{
    const HistoryFieldDef f64{QStringLiteral("v"), QStringLiteral("F64"), 8, 0};
    const HistoryFieldDef f32{QStringLiteral("v"), QStringLiteral("F32"), 4, 0};
    // At most eight offsets, 8 bytes apart, each with 8 bytes available. The F32 check reads the
    // first 4 bytes at the same offset.
    for (qint64 offset = 0; offset + 8 <= data.size() && offset < 64; offset += 8) {
        checkNumberText(decodeFieldValue(data, offset, f64), std::bit_cast<double>(*readUnsignedValue(data, offset, 8)));
        checkNumberText(decodeFieldValue(data, offset, f32),
                        double(std::bit_cast<float>(std::uint32_t(*readUnsignedValue(data, offset, 4)))));
        const quint64 seconds = *readUnsignedValue(data, offset, 8) >> 1; // within qint64
        FUZZ_CHECK((parseRuntimeText(formatRuntime(seconds)) == qint64(seconds)) && "runtime text reads back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The static initializer runs fuzzSetUp once per process rather than once per input.
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    // Clamped so that a length byte larger than the input cannot overrun. With size 5 and a first
    // byte of 200, the text takes 4 bytes and the log is empty.
    const std::size_t textSize = std::min<std::size_t>(data[0], size - 1);
    const QByteArrayView text(data + 1, qsizetype(textSize));
    const QByteArrayView log(data + 1 + textSize, qsizetype(size - 1 - textSize));

    const QList<HistoryEntry> entries = parseHistoryEntries(decodeHistoryText(text));
    checkEntries(entries);
    QStringList channels;
    // The channels of every entry are joined in entry order into one list, which describes the
    // single data log.
    for (const HistoryEntry &e : entries)
        channels += e.channels;
    checkDecoded(log, parseFieldDefs(channels));
    checkNumberTexts(log);
    return 0;
}
