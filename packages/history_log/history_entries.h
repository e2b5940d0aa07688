#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// The sensor's logger folder, its index file and the data logs it lists.
inline constexpr auto kLoggerDataFolder = "/loggerData/";
inline constexpr auto kHistoryLogPath = "/loggerData/History.log";

// One line of History.log: "<name>|<key>:<value>,...|<channel>,<channel>,...".
struct HistoryEntry {
    QString name;                                // trimmed, never empty
    QList<std::pair<QString, QString>> values;   // keys in the order they first occur
    QStringList channels;                        // channel-definition texts, trimmed, none empty
    QString rawLine;                             // the trimmed line

    // The value of `key`, or none when the line has no such key.
    std::optional<QString> value(QStringView key) const;
    // The name is that of a data log ("D<digits>.log"), so the entry can be loaded.
    bool isDataLog() const;
};

// Splits the text of History.log into entries, in file order. The text is cut at every
// run of CR, LF and NUL; blank lines and lines with an empty name are skipped. The value
// of the key "SW" passes decodeHistorySwVersion.
QList<HistoryEntry> parseHistoryEntries(const QString &text);

// History.log's bytes as text: UTF-8, invalid sequences become U+FFFD; never fails.
QString decodeHistoryText(QByteArrayView bytes);

// A software version: a text with "." stays as it is (trimmed); an integer, decimal or
// "0x" hexadecimal, becomes "<bits 16-31>.<bits 0-15, two digits at least>" (65541 and
// 0x10005 give "1.05", 0x10064 gives "1.100"); anything else is returned unchanged.
QString decodeHistorySwVersion(const QString &value);

// "D" followed by one or more decimal digits and ".log", nothing before or after.
const QRegularExpression &dataLogNamePattern();
bool isDataLogName(const QString &name);

// The sensor-side path of a data log entry's file.
QString dataLogPath(const QString &name);

// The integer texts of History.log: decimal with an optional sign, or hexadecimal after
// "0x"/"0X" (up to 64 bits, read as their two's-complement value). None when it does not read.
std::optional<qint64> parseLogInteger(QStringView text);

// Trims white space, and a byte-order mark, from both ends.
QStringView trimLogText(QStringView text);
