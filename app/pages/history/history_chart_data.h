#pragma once

#include "history_log/data_log.h"

#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One series of a chart segment: its name (a record key) and its points in record order.
struct HistorySeries {
    QString name;
    QList<QPointF> points;
};

// One loaded data log in the history chart.
struct HistoryChartSegment {
    QString fileName;
    QList<HistorySeries> series; // in the order the names first occur in the records
    bool timeBased = false;      // x: milliseconds since the epoch; else record numbers
};

// The numbers of a data log for the chart, collected in one pass over the bytes without
// making value texts: per drawable key its values, and per record its runtime.
struct HistoryChartNumbers {
    QStringList keys;                         // drawable keys, in key order
    QList<QList<std::pair<qint64, double>>> values; // per key: (record index, value)
    QList<std::optional<quint64>> runtimes;   // per record
    qint64 records = 0;
};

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
// No drawable values: none.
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
