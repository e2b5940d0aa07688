/*
 * Turns a data log's record bytes into chart series and thins them for drawing.
 * collectHistoryChartNumbers maps each key column to its byte offset from the layout and keeps the
 * numeric columns. It then scans all records once for the runtime range and decodes each record
 * into HistoryChartCollector, which either stores every finite point or folds it into fixed
 * stretches by record number and by runtime. makeHistoryChartSegment places those numbers on a
 * record or time axis, and reduceToColumns, historySummaryColumns and reduceSummary cut a series
 * down to a smallest and a largest point per screen column.
 */
#include "pages/history/history_chart_data.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Most significant byte first: a width of 2 over the bytes 0x01 0x02 gives 0x0102, that is 258.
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
    // -1 marks a column that no channel writes; such a column is never drawn.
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

// Places at or before first go to stretch 0, places at or after last go to the final stretch, and
// an empty range puts everything in stretch 0. With first 0 and last 100799, place 19 gives
// floor(19 × 5040 / 100799) = 0 and place 20 gives 1, so about twenty places fall in each stretch.
int historySummaryBucket(quint64 place, quint64 first, quint64 last)
{
    if (place <= first || last <= first)
        return 0;
    if (place >= last)
        return historySummaryBuckets - 1;
    // One rounding only: the product is exact below 2^53, so a place on the edge of two
    // stretches always lands in the later one.
    const double bucket = std::floor(double(place - first) * historySummaryBuckets / double(last - first));
    // The clamp keeps the result on the last stretch should rounding reach historySummaryBuckets.
    return std::min(historySummaryBuckets - 1, int(bucket));
}

namespace {

void addToSummary(HistoryPlaceSummary &summary, HistoryPlaceSummary::Bucket &bucket, quint64 place, double value)
{
    // The count and the first and last place belong to the whole series; only low and high are
    // kept per stretch.
    ++summary.count;
    summary.firstAt = std::min(summary.firstAt, place);
    summary.lastAt = std::max(summary.lastAt, place);
    // Strict comparisons: of equal values the first in record order stays.
    if (value < bucket.low) {
        bucket.low = value;
        bucket.lowAt = place;
    }
    if (value > bucket.high) {
        bucket.high = value;
        bucket.highAt = place;
    }
}

} // namespace

HistoryChartCollector::HistoryChartCollector(QStringList keys, qint64 records,
                                             std::optional<std::pair<quint64, quint64>> runtimeRange)
{
    m_numbers.keys = std::move(keys);
    // A negative record count is taken as none.
    m_numbers.records = std::max<qint64>(0, records);
    m_numbers.runtimeRange = runtimeRange;
    const qsizetype keyCount = m_numbers.keys.size();
    // A short log keeps points: one value list per key and one runtime slot per record, each
    // reserved to the record count.
    if (!m_numbers.summarized()) {
        m_numbers.values.resize(keyCount);
        for (auto &list : m_numbers.values)
            list.reserve(m_numbers.records);
        m_numbers.runtimes.reserve(m_numbers.records);
        return;
    }
    const auto prepare = [keyCount](QList<HistoryPlaceSummary> &summaries) {
        summaries.resize(keyCount);
        for (HistoryPlaceSummary &summary : summaries)
            summary.buckets.resize(historySummaryBuckets);
    };
    prepare(m_numbers.byRecord);
    if (runtimeRange) // by runtime only when some record has one
        prepare(m_numbers.byRuntime);
}

void HistoryChartCollector::add(qint64 record, std::optional<quint64> runtime, const double *values)
{
    HistoryChartNumbers &n = m_numbers;
    const qsizetype keyCount = n.keys.size();
    if (!n.summarized()) {
        // Every record appends its runtime, even one with no finite value. With records added as
        // 0, 1, 2, ... the list's index is therefore the record number, which
        // makeHistoryChartSegment relies on when it looks runtimes up by record.
        n.runtimes.append(runtime);
        for (qsizetype k = 0; k < keyCount; ++k)
            if (std::isfinite(values[k]))
                n.values[k].append({record, values[k]});
        return;
    }
    // The stretch of the record and of its runtime, once for all keys.
    const int byRecord = historySummaryBucket(quint64(record), 0, quint64(n.records - 1));
    // Without a range byRuntime was never sized; timed then stays false, so byRuntime is not
    // indexed.
    const bool timed = runtime && n.runtimeRange;
    const int byRuntime = timed ? historySummaryBucket(*runtime, n.runtimeRange->first, n.runtimeRange->second) : 0;
    HistoryPlaceSummary *recordSummaries = n.byRecord.data();
    HistoryPlaceSummary *runtimeSummaries = n.byRuntime.data();
    for (qsizetype k = 0; k < keyCount; ++k) {
        const double value = values[k];
        // Non-finite values, such as the NaN of a raw column or a NaN float, add nothing.
        if (!std::isfinite(value))
            continue;
        HistoryPlaceSummary &records = recordSummaries[k];
        addToSummary(records, records.buckets.data()[byRecord], quint64(record), value);
        if (timed) {
            HistoryPlaceSummary &runtimes = runtimeSummaries[k];
            addToSummary(runtimes, runtimes.buckets.data()[byRuntime], *runtime, value);
        }
    }
}

HistoryChartNumbers HistoryChartCollector::finish() &&
{
    // Callable only on an rvalue, so the numbers are moved out and the collector is spent.
    return std::move(m_numbers);
}

HistoryChartNumbers collectHistoryChartNumbers(QByteArrayView bytes, const DataLogLayout &layout,
                                               const std::function<bool()> &stop)
{
    const qint64 records = dataLogRecordCount(bytes.size(), layout);
    // With no whole record, the result is empty numbers that still carry the count.
    if (records <= 0) {
        HistoryChartNumbers numbers;
        numbers.records = records;
        return numbers;
    }

    // Holds one entry per key. Each channel writes the entries of its columns, so a key that two
    // channels name ends with the later channel's source.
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
        // An aggregated field holds its average, minimum and maximum back to back, each byteLength
        // bytes long. With 4-byte parts at offset 10 they lie at 10, 14 and 18, and the next field
        // starts at 22.
        const int parts = field.aggregation == 1 ? 3 : 1;
        for (int k = 0; k < parts; ++k)
            sources[channel.columns[k]] = ColumnSource{i, k, offset + k * field.byteLength};
        // Only single-part runtime channels of 1, 2, 4 or 8 bytes can give a record's runtime.
        if (parts == 1 && channel.runtime && readableWidth(field.byteLength))
            runtimeSources.append({offset, field.byteLength});
        offset += parts * field.byteLength;
    }

    // The columns that can hold a finite number.
    struct Column {
        qint64 offset;
        qint64 width;
        HistoryValueKind kind;
    };
    QStringList keys;
    QList<Column> columns;
    for (qsizetype c = 0; c < sources.size(); ++c) {
        const ColumnSource &source = sources[c];
        // Columns that no channel writes, and hidden keys, are dropped.
        if (source.channel < 0 || isHiddenChartKey(layout.keys[c]))
            continue;
        const HistoryFieldDef &field = layout.fields[source.channel];
        const DataLogLayout::Channel &channel = layout.channels[source.channel];
        const bool single = field.aggregation != 1;
        // A status word shows as "0x..." and a runtime as "1d 1h 1m 1s": neither reads as a number.
        if (single && channel.error && readableWidth(field.byteLength))
            continue;
        // Raw values and unsigned runtimes have no numeric text either.
        if (channel.kind == HistoryValueKind::raw || (channel.kind == HistoryValueKind::unsignedNumber && channel.runtime))
            continue;
        keys << layout.keys[c];
        columns.append({source.offset, field.byteLength, channel.kind});
    }

    const char *data = bytes.data();
    // The last runtime channel gives the record's runtime (a whole record always has its bytes).
    const auto runtimeOf = [&runtimeSources](const char *record) {
        std::optional<quint64> runtime;
        for (const RuntimeSource &source : runtimeSources)
            runtime = readBigEndian(record + source.offset, source.width);
        return runtime;
    };
    // The runtime range first: a long log's stretches by runtime are cut from it.
    std::optional<std::pair<quint64, quint64>> runtimeRange;
    // This is a separate pass over every record, so each runtime is read twice: here, and again
    // per record in the main loop.
    if (!runtimeSources.isEmpty()) {
        quint64 first = std::numeric_limits<quint64>::max();
        quint64 last = 0;
        for (qint64 r = 0; r < records; ++r) {
            // runtimeSources is not empty here, so runtimeOf always returns a value and the
            // dereference holds.
            const quint64 runtime = *runtimeOf(data + r * layout.recordSize);
            first = std::min(first, runtime);
            last = std::max(last, runtime);
        }
        runtimeRange = std::pair(first, last);
    }

    HistoryChartCollector collector(keys, records, runtimeRange);
    QList<double> values(columns.size());
    for (qint64 r = 0; r < records; ++r) {
        // The stop check runs at records 0, 4096, 8192 and so on. Breaking leaves fewer records
        // than the collector was told of, so the summary stretches keep their spacing over the
        // full count.
        if (stop && (r & 0xFFF) == 0 && stop())
            break;
        const char *record = data + r * layout.recordSize;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const Column &column = columns[c];
            double value = 0;
            switch (column.kind) {
            case HistoryValueKind::unsignedNumber:
                value = double(readBigEndian(record + column.offset, column.width));
                break;
            case HistoryValueKind::float32:
                // The four bytes' bit pattern is reinterpreted as a single-precision float and
                // then widened.
                value = double(std::bit_cast<float>(quint32(readBigEndian(record + column.offset, 4))));
                break;
            case HistoryValueKind::float64:
                value = std::bit_cast<double>(readBigEndian(record + column.offset, 8));
                break;
            case HistoryValueKind::raw:
                value = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            values[c] = value;
        }
        collector.add(r, runtimeOf(record), values.constData());
    }
    return std::move(collector).finish();
}

namespace {

void widenBounds(HistorySeries &series, const QPointF &p)
{
    // The first point sets all four bounds, and widenBounds counts the point as well.
    if (series.count == 0) {
        series.minX = series.maxX = p.x();
        series.minY = series.maxY = p.y();
    } else {
        series.minX = std::min(series.minX, p.x());
        series.maxX = std::max(series.maxX, p.x());
        series.minY = std::min(series.minY, p.y());
        series.maxY = std::max(series.maxY, p.y());
    }
    ++series.count;
}

} // namespace

std::optional<HistoryChartSegment> makeHistoryChartSegment(const HistoryChartNumbers &numbers, const QString &fileName,
                                                           qint64 nowMs, std::optional<qint64> currentRuntime)
{
    const std::optional<std::pair<quint64, quint64>> &range = numbers.runtimeRange;
    // The current runtime counts as known when it is positive and not below the largest record
    // runtime. Because every record runtime is at most range->second, this bound keeps
    // currentRuntime - place in xOf from wrapping.
    const bool known = currentRuntime && *currentRuntime > 0 && (!range || quint64(*currentRuntime) >= range->second);
    HistoryChartSegment segment;
    segment.fileName = fileName;
    segment.timeBased = known && range;
    const bool timeBased = segment.timeBased;
    // On a time axis a place is a runtime, scaled by 1000 to milliseconds, and x is now minus its
    // age. With a current runtime of 1000, place 940 lies 60 back, at nowMs - 60000.
    const auto xOf = [timeBased, nowMs, currentRuntime](quint64 place) {
        if (!timeBased)
            return double(place);
        const double age = double(quint64(*currentRuntime) - place);
        return double(nowMs) - age * 1000.0;
    };
    for (qsizetype k = 0; k < numbers.keys.size(); ++k) {
        HistorySeries series{numbers.keys[k], {}, {}};
        if (!numbers.summarized()) {
            series.points.reserve(numbers.values[k].size());
            for (const auto &[record, value] : numbers.values[k]) {
                std::optional<quint64> place = quint64(record);
                // A record without a runtime yields no place, and its point is dropped.
                if (timeBased)
                    place = numbers.runtimes.value(record); // epoch milliseconds and record numbers never share an axis
                if (!place)
                    continue;
                series.points.append(QPointF(xOf(*place), value));
                widenBounds(series, series.points.last());
            }
        } else {
            // byRuntime exists whenever timeBased is set, because timeBased needs a range.
            const HistoryPlaceSummary &summary = timeBased ? numbers.byRuntime[k] : numbers.byRecord[k];
            if (summary.count == 0)
                continue;
            // firstX and lastX span the whole range the stretches divide, not only this series'
            // values.
            series.summary.firstX = xOf(timeBased ? range->first : 0);
            series.summary.lastX = xOf(timeBased ? range->second : quint64(numbers.records - 1));
            series.summary.buckets.resize(summary.buckets.size());
            series.minY = std::numeric_limits<double>::infinity();
            series.maxY = -std::numeric_limits<double>::infinity();
            for (qsizetype b = 0; b < summary.buckets.size(); ++b) {
                const HistoryPlaceSummary::Bucket &in = summary.buckets[b];
                // An untouched stretch still has low at +infinity and high at -infinity, so it
                // fails this test and stays unused.
                if (!(in.low <= in.high))
                    continue;
                series.summary.buckets[b] = {QPointF(xOf(in.lowAt), in.low), QPointF(xOf(in.highAt), in.high), true};
                series.minY = std::min(series.minY, in.low);
                series.maxY = std::max(series.maxY, in.high);
            }
            // The count and the x bounds come from the series' first and last place.
            series.count = summary.count;
            series.minX = xOf(summary.firstAt);
            series.maxX = xOf(summary.lastAt);
        }
        if (series.count > 0)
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
    // A span of 42.5 gives 1 decimal; a span of 3 gives 2.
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
    // The points come back unchanged when there are fewer than 2 × columns of them, when there are
    // no columns, or when the range is empty or invalid.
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
        // With minX 0, maxX 100 and 10 columns the scale is 0.1, so x 37 falls in column 3. x 100
        // would fall in column 10, and the clamp puts it in the last column.
        const int column = std::min(columns - 1, int((p.x() - minX) * scale));
        Bucket &b = buckets[column];
        // Strict comparisons keep the earliest of equal values.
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
        // The two indices are appended in their original order, so x stays ordered within a
        // column.
        const qsizetype first = std::min(b.low, b.high);
        const qsizetype second = std::max(b.low, b.high);
        reduced.append(points[first]);
        if (second != first)
            reduced.append(points[second]);
    }
    return reduced;
}

// Looks for the largest count of stretches per column that divides historySummaryBuckets and is at
// most buckets / pixels. For 430 pixels, 5040 / 430 gives 11, which does not divide 5040, so 10 is
// taken and 504 columns result; 0 pixels give one column.
int historySummaryColumns(int pixels)
{
    if (pixels >= historySummaryBuckets)
        return historySummaryBuckets;
    int perColumn = historySummaryBuckets / std::max(1, pixels);
    while (historySummaryBuckets % perColumn != 0)
        --perColumn;
    return historySummaryBuckets / perColumn;
}

QList<QPointF> reduceSummary(const HistorySummary &summary, int pixels)
{
    const QList<HistoryBucket> &buckets = summary.buckets;
    const int columns = historySummaryColumns(pixels);
    // An empty bucket list means the loop never runs, and the result is empty.
    const qsizetype perColumn = std::max<qsizetype>(1, buckets.size() / columns);
    QList<QPointF> reduced;
    reduced.reserve(2 * columns);
    for (qsizetype start = 0; start < buckets.size(); start += perColumn) {
        const QPointF *low = nullptr;
        const QPointF *high = nullptr;
        for (qsizetype b = start; b < std::min(buckets.size(), start + perColumn); ++b) {
            const HistoryBucket &bucket = buckets[b];
            if (!bucket.used)
                continue;
            if (!low || bucket.low.y() < low->y())
                low = &bucket.low;
            if (!high || bucket.high.y() > high->y())
                high = &bucket.high;
        }
        if (!low)
            continue;
        // The point with the smaller x goes first; when low and high are the same point, it is
        // appended once.
        const bool lowFirst = low->x() <= high->x();
        reduced.append(lowFirst ? *low : *high);
        if (low->x() != high->x() || low->y() != high->y())
            reduced.append(lowFirst ? *high : *low);
    }
    return reduced;
}
