/*
 * Parses the History.log index. splitLines cuts the text into lines, and parseHistoryEntries trims
 * each one and splits it at "|" into a name, a key:value part read by parseValues and a channel
 * part read by parseChannels. Integers are read by parseLogInteger, which sends "0x"/"0X" text to
 * parseHex and anything else to parseDecimal; decodeHistorySwVersion uses it to turn a packed SW
 * number into "major.minor". Every field of an entry is converted to an owned QString, so the
 * entries do not point into the input text. Data log names are matched by one static regular
 * expression, and dataLogPath places such a name in the logger folder.
 */
#include "history_log/history_entries.h"

#include <QByteArrayView>

namespace {

// U+FEFF counts alongside QChar::isSpace, so a byte-order mark left at the start of decoded text
// is trimmed like white space.
bool isTrimmed(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// -1 marks a character that is not a hex digit; parseHex turns it into none.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<qint64> parseHex(QStringView digits)
{
    // More than 16 digits would need over 64 bits; with 16 at most, the 4-bit shifts never push a
    // set bit out ("0x" followed by 17 digits gives none).
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | quint64(d);
    }
    // The cast reads the 64 bits as two's complement, so sixteen F digits give -1.
    return qint64(value);
}

std::optional<qint64> parseDecimal(QStringView text)
{
    // The sign is skipped only for the digit check; toLongLong gets the full text, sign included.
    const QStringView digits = (text.startsWith(u'+') || text.startsWith(u'-')) ? text.mid(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    // Only a sign and ASCII digits reach toLongLong, so "12 34", "1e5" or digits of other scripts
    // give none.
    for (QChar c : digits) {
        if (!isAsciiDigit(c))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10); // fails on overflow
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "<key>:<value>,...": items with fewer than two fields are ignored; the value keeps
// any further ":" ("T:12:30:00" is T = "12:30:00").
void parseValues(QStringView part, QList<std::pair<QString, QString>> &values)
{
    for (QStringView item : part.split(u',')) {
        const qsizetype colon = item.indexOf(u':');
        // An item with no colon is dropped; ":empty" has its colon at 0 and gives an empty key,
        // which is kept.
        if (colon < 0)
            continue;
        const QString key = trimLogText(item.first(colon)).toString();
        QString value = trimLogText(item.mid(colon + 1)).toString();
        // Exact, case-sensitive comparison: a key "sw" keeps its text unconverted.
        if (key == QLatin1String("SW"))
            value = decodeHistorySwVersion(value);
        // A repeated key overwrites the value in its first slot, so keys stay in the order they
        // first occur and stay unique.
        const auto existing = std::find_if(values.begin(), values.end(),
                                           [&key](const auto &kv) { return kv.first == key; });
        if (existing != values.end())
            existing->second = value;
        else
            values.append({key, value});
    }
}

// The channel texts: everything after the second "|", split at ","; a "|" among them stays
// part of the text it falls in.
QStringList parseChannels(QStringView text)
{
    QStringList channels;
    for (QStringView channel : text.split(u',')) {
        const QStringView trimmed = trimLogText(channel);
        // Empty pieces, as from ",," or a leading ",", are dropped.
        if (!trimmed.isEmpty())
            channels.append(trimmed.toString());
    }
    return channels;
}

// Cuts the text at every run of CR, LF and NUL.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    // The loop runs one step past the end so that a last line without a terminator is emitted at i
    // == size.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n' && text[i] != u'\0')
            continue;
        // When separators follow each other, i equals start and nothing is added; that is how a
        // whole run makes one cut.
        if (i > start)
            lines.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return lines;
}

} // namespace

QStringView trimLogText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops stop when begin meets end, so an all-blank text gives an empty view.
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<qint64> parseLogInteger(QStringView text)
{
    // Only the prefix selects hex; a sign before "0x" goes to parseDecimal and fails there on the
    // "x".
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return parseHex(text.mid(2));
    return parseDecimal(text);
}

std::optional<QString> HistoryEntry::value(QStringView key) const
{
    // Linear scan; parseValues keeps keys unique, so the first match is the only one.
    for (const auto &[k, v] : values) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

bool HistoryEntry::isDataLog() const
{
    return isDataLogName(name);
}

QString decodeHistoryText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QList<HistoryEntry> parseHistoryEntries(const QString &text)
{
    QList<HistoryEntry> entries;
    for (QStringView line : splitLines(text)) {
        line = trimLogText(line);
        if (line.isEmpty())
            continue;
        // split always returns at least one part, so parts[0] exists even on a line without "|".
        const QList<QStringView> parts = line.split(u'|');
        HistoryEntry entry;
        entry.name = trimLogText(parts[0]).toString();
        if (entry.name.isEmpty())
            continue;
        entry.rawLine = line.toString();
        if (parts.size() >= 2)
            parseValues(parts[1], entry.values);
        if (parts.size() >= 3) // from the second "|" to the end of the line
            entry.channels = parseChannels(line.sliced(line.indexOf(u'|', line.indexOf(u'|') + 1) + 1));
        entries.append(std::move(entry));
    }
    return entries;
}

QString decodeHistorySwVersion(const QString &value)
{
    const QStringView trimmed = trimLogText(value);
    // Empty or blank input is returned as given, untrimmed: "   " stays "   ".
    if (trimmed.isEmpty())
        return value;
    if (trimmed.contains(u'.'))
        return trimmed.toString();
    const std::optional<qint64> number = parseLogInteger(trimmed);
    if (!number)
        return value;
    // Bits 16-31 become the major and bits 0-15 the minor, and higher bits are masked off. 65541
    // is 0x10005: major 1, minor 5 padded to "05", giving "1.05"; rightJustified never cuts, so a
    // minor of 100 keeps three digits.
    const quint64 bits = quint64(*number);
    return QString::number((bits >> 16) & 0xFFFF) + QLatin1Char('.')
        + QString::number(bits & 0xFFFF).rightJustified(2, QLatin1Char('0'));
}

const QRegularExpression &dataLogNamePattern()
{
    // \A and \z: "$" alone would also match before a final line feed.
    static const QRegularExpression pattern(QStringLiteral("\\AD[0-9]+\\.log\\z"));
    return pattern;
}

bool isDataLogName(const QString &name)
{
    return dataLogNamePattern().match(name).hasMatch();
}

QString dataLogPath(const QString &name)
{
    // The folder constant ends with "/", so the name is appended as it is: "D7.log" gives
    // "/loggerData/D7.log".
    return QLatin1String(kLoggerDataFolder) + name;
}
