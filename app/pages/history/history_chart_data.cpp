#include "pages/history/history_chart_data.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

quint64 readBigEndian(const char *p, qint64 width)
{
    quint64 value = 0;
    for (qint64 i = 0; i < width; ++i)
        value = (value << 8) | quint8(p[i]);
    return value;
}

// What one column of a record holds for the chart: the channel and value that write it
// last (a key that two channels produce holds the later channel's value).
struct ColumnSource {
    qsizetype channel = -1;
    int part = 0;        // 0, or 0..2 for the average, minimum and maximum of an aggregated channel
    qint64 offset = 0;   // within the record
};

// The widths an unsigned value (a runtime or status word) can be read in.
bool readableWidth(qint64 width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

} // namespace

bool isHiddenChartKey(QStringView key)
{
    const QStringView name = key.trimmed();
    return isRuntimeField(name) || isErrorField(name);
}

HistoryChartNumbers collectHistoryChartNumbers(QByteArrayView bytes, const DataLogLayout &layout,
                                               const std::function<bool()> &stop)
{
    HistoryChartNumbers numbers;
    numbers.records = dataLogRecordCount(bytes.size(), layout);
    if (numbers.records <= 0)
        return numbers;

    QList<ColumnSource> sources(layout.keys.size());
    struct RuntimeSource {
        qint64 offset;
        qint64 width;
    };
    QList<RuntimeSource> runtimeSources;
    qint64 offset = 0;
    for (qsizetype i = 0; i < layout.fields.size(); ++i) {
        const HistoryFieldDef &field = layout.fields[i];
        const DataLogLayout::Channel &channel = layout.channels[i];
        const int parts = field.aggregation == 1 ? 3 : 1;
        for (int k = 0; k < parts; ++k)
            sources[channel.columns[k]] = ColumnSource{i, k, offset + k * field.byteLength};
        if (parts == 1 && channel.runtime && readableWidth(field.byteLength))
            runtimeSources.append({offset, field.byteLength});
        offset += parts * field.byteLength;
    }

    // The columns that can hold a finite number.
    struct Column {
        qsizetype key;
        qint64 offset;
        qint64 width;
        HistoryValueKind kind;
    };
    QList<Column> columns;
    for (qsizetype c = 0; c < sources.size(); ++c) {
        const ColumnSource &source = sources[c];
        if (source.channel < 0 || isHiddenChartKey(layout.keys[c]))
            continue;
        const HistoryFieldDef &field = layout.fields[source.channel];
        const DataLogLayout::Channel &channel = layout.channels[source.channel];
        const bool single = field.aggregation != 1;
        // A status word shows as "0x..." and a runtime as "1d 1h 1m 1s": neither reads as a number.
        if (single && channel.error && readableWidth(field.byteLength))
            continue;
        if (channel.kind == HistoryValueKind::raw || (channel.kind == HistoryValueKind::unsignedNumber && channel.runtime))
            continue;
        numbers.keys << layout.keys[c];
        columns.append({qsizetype(numbers.keys.size() - 1), source.offset, field.byteLength, channel.kind});
    }
    numbers.values.resize(numbers.keys.size());
    for (auto &list : numbers.values)
        list.reserve(numbers.records);
    numbers.runtimes.reserve(numbers.records);

    const char *data = bytes.data();
    for (qint64 r = 0; r < numbers.records; ++r) {
        if (stop && (r & 0xFFF) == 0 && stop())
            break;
        const char *record = data + r * layout.recordSize;
        std::optional<quint64> runtime;
        for (const RuntimeSource &source : runtimeSources)
            runtime = readBigEndian(record + source.offset, source.width);
        numbers.runtimes.append(runtime);
        for (const Column &column : columns) {
            double value = 0;
            switch (column.kind) {
            case HistoryValueKind::unsignedNumber:
                value = double(readBigEndian(record + column.offset, column.width));
                break;
            case HistoryValueKind::float32:
                value = double(std::bit_cast<float>(quint32(readBigEndian(record + column.offset, 4))));
                break;
            case HistoryValueKind::float64:
                value = std::bit_cast<double>(readBigEndian(record + column.offset, 8));
                break;
            case HistoryValueKind::raw:
                continue;
            }
            if (std::isfinite(value))
                numbers.values[column.key].append({r, value});
        }
    }
    return numbers;
}

std::optional<HistoryChartSegment> makeHistoryChartSegment(const HistoryChartNumbers &numbers, const QString &fileName,
                                                           qint64 nowMs, std::optional<qint64> currentRuntime)
{
    bool anyRuntime = false;
    quint64 latestRuntime = 0;
    for (const std::optional<quint64> &runtime : numbers.runtimes) {
        if (runtime) {
            anyRuntime = true;
            latestRuntime = std::max(latestRuntime, *runtime);
        }
    }
    const bool known = currentRuntime && *currentRuntime > 0 && quint64(*currentRuntime) >= latestRuntime;
    HistoryChartSegment segment;
    segment.fileName = fileName;
    segment.timeBased = known && anyRuntime;
    for (qsizetype k = 0; k < numbers.keys.size(); ++k) {
        HistorySeries series{numbers.keys[k], {}};
        series.points.reserve(numbers.values[k].size());
        for (const auto &[record, value] : numbers.values[k]) {
            if (!segment.timeBased) {
                series.points.append(QPointF(double(record), value));
                continue;
            }
            const std::optional<quint64> runtime = numbers.runtimes.value(record);
            if (!runtime)
                continue; // epoch milliseconds and record numbers never share an axis
            const double age = double(quint64(*currentRuntime) - *runtime);
            series.points.append(QPointF(double(nowMs) - age * 1000.0, value));
        }
        if (!series.points.isEmpty())
            segment.series.append(std::move(series));
    }
    if (segment.series.isEmpty())
        return std::nullopt;
    return segment;
}

const QList<QColor> &historySeriesPalette()
{
    static const QList<QColor> palette{QColor(0x1E88E5), QColor(0xE53935), QColor(0x43A047), QColor(0xFB8C00),
                                       QColor(0x8E24AA), QColor(0x00897B), QColor(0x3949AB), QColor(0xF4511E),
                                       QColor(0x5E35B1), QColor(0x7CB342), QColor(0xD81B60), QColor(0x26A69A)};
    return palette;
}

int historyYAxisDecimalPlaces(double span)
{
    const double magnitude = std::abs(span);
    if (magnitude < 10)
        return 2;
    if (magnitude < 100)
        return 1;
    return 0;
}

QString historyDateLabel(double minXMs, double maxXMs)
{
    const QDate first = QDateTime::fromMSecsSinceEpoch(qint64(minXMs)).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(qint64(maxXMs)).date();
    const QString format = QStringLiteral("dd.MM.yyyy");
    if (first == last)
        return first.toString(format);
    return first.toString(format) + QStringLiteral("  -  ") + last.toString(format);
}

QString historyAxisTime(double xMs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(xMs)).toString(QStringLiteral("HH:mm:ss"));
}

QList<QPointF> reduceToColumns(const QList<QPointF> &points, double minX, double maxX, int columns)
{
    if (columns < 1 || points.size() < 2 * qsizetype(columns) || !(maxX > minX))
        return points;
    struct Bucket {
        qsizetype low = -1;
        qsizetype high = -1;
    };
    QList<Bucket> buckets(columns);
    const double scale = double(columns) / (maxX - minX);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        if (p.x() < minX || p.x() > maxX)
            continue;
        const int column = std::min(columns - 1, int((p.x() - minX) * scale));
        Bucket &b = buckets[column];
        if (b.low < 0 || p.y() < points[b.low].y())
            b.low = i;
        if (b.high < 0 || p.y() > points[b.high].y())
            b.high = i;
    }
    QList<QPointF> reduced;
    reduced.reserve(2 * columns);
    for (const Bucket &b : buckets) {
        if (b.low < 0)
            continue;
        const qsizetype first = std::min(b.low, b.high);
        const qsizetype second = std::max(b.low, b.high);
        reduced.append(points[first]);
        if (second != first)
            reduced.append(points[second]);
    }
    return reduced;
}
