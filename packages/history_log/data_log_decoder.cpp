/*
 * Whole-log background decoding, delegating to the template with a DecodedLogCollector.
 */
#include "history_log/data_log_decoder.h"

QFuture<DecodedLogResult> decodeDataLogInBackground(QByteArray bytes, const QList<HistoryFieldDef> &fields)
{
    return decodeDataLogInBackground(std::move(bytes), fields, DecodedLogCollector());
}
