#include "qr_utils/time_utils.h"

#include "qr_utils/errors.h"

namespace {

// The date-time range of the definition files and sensors: +-100,000,000 days around 1970.
constexpr qint64 maxMilliseconds = 8640000000000000LL;
constexpr qint64 maxSeconds = maxMilliseconds / 1000;

} // namespace

qint64 toUnixTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        throw Exception(QStringLiteral("toUnixTime: invalid date-time"));
    return dateTime.toMSecsSinceEpoch() / 1000;
}

QDateTime ToTime(qint64 seconds)
{
    // Compare before multiplying so that huge values cannot overflow.
    if (seconds > maxSeconds || seconds < -maxSeconds)
        throw Exception(QStringLiteral("ToTime(%1): value out of the date-time range").arg(seconds));
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000);
}
