#pragma once

#include "sensor_config/json_read.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

enum class SensorMessageSeverity { warning, error };

// One message of the status word: the bit it stands for, its severity and its texts by
// language code (in file order).
struct SensorErrorCatalogEntry {
    int bit = 0;
    SensorMessageSeverity severity = SensorMessageSeverity::error;
    QList<std::pair<QString, QString>> text;

    static SensorErrorCatalogEntry fromJson(const Json &object);

    // The text in `language`, else in "en", else in the default language, else the
    // first text. Keys are matched as written, so only lower-case keys are found by
    // the first three lookups. Raises Exception when the entry has no text at all.
    QString textForLanguage(const QString &language, const QString &defaultLanguage) const;
};

// One decoded message.
struct DecodedSensorMessage {
    int bit = 0;
    SensorMessageSeverity severity = SensorMessageSeverity::error;
    QString text;

    bool operator==(const DecodedSensorMessage &) const = default;
};

// Turns the status word of an RQ-family sensor into readable messages. The texts come
// from the asset "assets/data/errdef/err_RQ3xx.json", loaded once per run.
class SensorErrorCatalog {
public:
    static inline const QString assetPath = QStringLiteral("assets/data/errdef/err_RQ3xx.json");

    QString defaultLanguage = QStringLiteral("en");
    QList<SensorErrorCatalogEntry> entries;

    // The catalogue of the process: the first call loads the asset, every later call
    // answers the same result, also when loading failed (then it raises that error).
    static QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> load();
    // Reads and parses the asset, without the cache.
    static QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> _loadFromAsset();

    // Parses a catalogue. Entries whose bit lies outside 0..63 (no bit of a 64-bit word)
    // or that have no text are left out with a WARNING; they could never be shown.
    // Malformed members raise JsonTypeError.
    static SensorErrorCatalog fromJson(const Json &object);
    static SensorErrorCatalog fromJsonText(const QByteArray &text);

    // The messages of every entry whose bit is set in the word, in file order.
    // `language` may be a tag such as "de-AT" or "DE_ch"; only the language counts.
    QList<DecodedSensorMessage> decodeStatusBits(const QString &language, quint64 word) const;
    // The same in the current UI language.
    QList<DecodedSensorMessage> decodeStatusBits(quint64 word) const;
};
