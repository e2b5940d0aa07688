#pragma once

#include "history_log/data_log.h"

#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

// A long series kept as a summary instead of point by point: the places of its log
// (record numbers, or runtimes on a time axis) cut into `historySummaryBuckets` equal
// stretches, and per stretch the point with the smallest and the one with the largest
// value. Redrawn at any width without the log's bytes.
struct HistoryBucket {
    QPointF low;
    QPointF high;
    bool used = false; // a stretch without any value has no points
};

struct HistorySummary {
    double firstX = 0; // x of the first and the last place the stretches divide evenly
    double lastX = 0;
    QList<HistoryBucket> buckets; // all of them, in x order; empty for a series kept whole
    bool isEmpty() const { return buckets.isEmpty(); }
};

// Stretches of a summary: a few thousand, and a number with many divisors, so that a
// summary divides into whole stretches at nearly any width (see historySummaryColumns).
inline constexpr int historySummaryBuckets = 5040;
// Logs of up to this many records (a 1 MiB log of 18-byte records has 58,254) keep every
// point and are drawn as before; longer ones are summarised.
inline constexpr qint64 historyWholeSeriesRecords = 65536;

// One series of a chart segment: its name (a record key) and its points in record order,
// or, from a long log, its summary. The count and bounds are those of all its points.
struct HistorySeries {
    QString name;
    QList<QPointF> points;
    HistorySummary summary;
    qsizetype count = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// One loaded data log in the history chart.
struct HistoryChartSegment {
    QString fileName;
    QList<HistorySeries> series; // in the order the names first occur in the records
    bool timeBased = false;      // x: milliseconds since the epoch; else record numbers
};

// One series' values of a long log on the stretches of one kind of place: per stretch
// the places and values of its smallest and largest value, and the places of its first
// and last value.
struct HistoryPlaceSummary {
    struct Bucket {
        quint64 lowAt = 0;
        quint64 highAt = 0;
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
    };
    QList<Bucket> buckets;
    qsizetype count = 0;
    quint64 firstAt = std::numeric_limits<quint64>::max();
    quint64 lastAt = 0;
};

// The numbers of a data log for the chart, collected in one pass over the bytes without
// making value texts (after a look at the runtimes alone, whose range the stretches by
// runtime need). A log of up to historyWholeSeriesRecords records keeps per drawable
// key its values and per record its runtime; a longer one keeps per key two summaries,
// by record number and by runtime, so either placement can be drawn from it.
struct HistoryChartNumbers {
    QStringList keys;                         // drawable keys, in key order
    QList<QList<std::pair<qint64, double>>> values; // short log, per key: (record, value)
    QList<std::optional<quint64>> runtimes;   // short log, per record
    QList<HistoryPlaceSummary> byRecord;      // long log, per key: over records 0 .. records - 1
    QList<HistoryPlaceSummary> byRuntime;     // long log with runtimes, per key: over the runtime range
    std::optional<std::pair<quint64, quint64>> runtimeRange; // smallest and largest runtime of any record
    qint64 records = 0;
    bool summarized() const { return records > historyWholeSeriesRecords; }
};

// Takes the records of a log into HistoryChartNumbers: records 0, 1, 2, ... one by one.
class HistoryChartCollector {
public:
    // `records` records follow, with runtimes within `runtimeRange` (none when no record has one).
    HistoryChartCollector(QStringList keys, qint64 records, std::optional<std::pair<quint64, quint64>> runtimeRange);
    // One value per key (not finite: none) of record `record`.
    void add(qint64 record, std::optional<quint64> runtime, const double *values);
    HistoryChartNumbers finish() &&;

private:
    HistoryChartNumbers m_numbers;
};

// The stretch of `place` among historySummaryBuckets even stretches of [first, last].
int historySummaryBucket(quint64 place, quint64 first, quint64 last);

// Keys that are never drawn: the runtime and status-word channels ("RT", "RUNTIME",
// "ERR", "ERROR", trimmed, any case).
bool isHiddenChartKey(QStringView key);

// Collects the drawable numbers of `bytes` laid out as `layout`: the values whose text
// would read as a finite decimal number (unsigned integers that are no runtime, and
// finite floating-point values); "raw:" values, runtimes and status words are left out.
// `stop`, when given, is asked every few thousand records and ends the pass early.
HistoryChartNumbers collectHistoryChartNumbers(QByteArrayView bytes, const DataLogLayout &layout,
                                               const std::function<bool()> &stop = {});

// Places the numbers on the chart's x axis. The sensor's runtime counts as known only
// when it is above 0 and no record's runtime is above it (a record never lies in the
// future); a segment is time-based when it is known and some record has a runtime, and
// records without a runtime are then left out. Otherwise x is the record number.
// `nowMs` is the present time in milliseconds since the epoch, taken with the runtime.
// A long log's series get their summary placed the same way. No drawable values: none.
std::optional<HistoryChartSegment> makeHistoryChartSegment(const HistoryChartNumbers &numbers, const QString &fileName,
                                                           qint64 nowMs, std::optional<qint64> currentRuntime);

// The twelve series colours, in order of assignment.
const QList<QColor> &historySeriesPalette();

// Decimals of the left axis' labels for a y span: below 10: 2, below 100: 1, else 0.
int historyYAxisDecimalPlaces(double span);

// "31.01.2025" for one day, "31.01.2025  -  01.02.2025" for two (local time).
QString historyDateLabel(double minXMs, double maxXMs);

// "HH:mm:ss" of a time axis position (local time).
QString historyAxisTime(double xMs);

// At most two points (the smallest and largest y, in x order) per column of `columns`
// equal columns over [minX, maxX]; points outside the range are left out. A series with
// fewer points than 2 x columns is returned unchanged. Keeps the line's shape on screen
// while Qt Charts sees a few thousand points instead of millions.
QList<QPointF> reduceToColumns(const QList<QPointF> &points, double minX, double maxX, int columns);

// The columns a summary spanning `pixels` pixels is drawn in: the fewest that are at
// least `pixels` (each at most a pixel wide) and divide the stretches evenly (all of
// them from historySummaryBuckets pixels on).
int historySummaryColumns(int pixels);

// A summary drawn `pixels` pixels wide: per column (historySummaryColumns) of whole
// stretches the point with the smallest and the one with the largest value, in x order;
// so each column keeps the smallest and largest value of the whole series within it.
QList<QPointF> reduceSummary(const HistorySummary &summary, int pixels);
