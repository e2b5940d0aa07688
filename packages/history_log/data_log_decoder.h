#pragma once

#include "history_log/data_log.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

// Decoding a data log on a pool thread, so a large file never holds up the UI thread.
//
// The bytes are shared, not copied (QByteArray is implicitly shared), and the records
// go one by one to `collector`, which keeps what its user needs: memory grows with what
// the collector keeps, not with copies of the file. A collector provides
//     using Result = ...;
//     void start(const DataLogLayout &layout, qint64 recordCount, qint64 remainder);
//     void add(qint64 index, DataLogRecord &&record);   // in file order
//     Result finish() &&;
// and is used only on the pool thread until the future finishes.
//
// The layout is checked first, on the calling thread: a negative byte length or a record
// size that overflows throws Exception there and no work starts. The future reports its
// progress as 0..100 percent of the records; cancel() stops the decoder before the next
// record, and the future then finishes cancelled, without a result.
template<typename Collector>
QFuture<typename Collector::Result> decodeDataLogInBackground(QByteArray bytes, const QList<HistoryFieldDef> &fields,
                                                              Collector collector)
{
    using Result = typename Collector::Result;
    DataLogLayout layout = makeDataLogLayout(fields);
    return QtConcurrent::run(
        [](QPromise<Result> &promise, const QByteArray &bytes, const DataLogLayout &layout, Collector collector) {
            const qint64 count = dataLogRecordCount(bytes.size(), layout);
            collector.start(layout, count, dataLogRemainder(bytes.size(), layout));
            promise.setProgressRange(0, 100);
            int percent = 0;
            const bool complete = forEachDataLogRecord(bytes, layout, [&](qint64 index, DataLogRecord &&record) {
                if (promise.isCanceled())
                    return false;
                collector.add(index, std::move(record));
                const int done = int((index + 1) * 100 / count);
                if (done != percent)
                    promise.setProgressValue(percent = done);
                return true;
            });
            if (complete && !promise.isCanceled())
                promise.addResult(std::move(collector).finish());
        },
        std::move(bytes), std::move(layout), std::move(collector));
}

// The whole decoded log, as decodeDataLog gives it, decoded on a pool thread.
QFuture<DecodedLogResult> decodeDataLogInBackground(QByteArray bytes, const QList<HistoryFieldDef> &fields);
