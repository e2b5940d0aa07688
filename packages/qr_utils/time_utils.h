#pragma once

#include <QDateTime>
#include <QtGlobal>

// Whole seconds since 1970-01-01 00:00 UTC (milliseconds divided by 1000, truncated).
// Throws Exception for an invalid date-time.
qint64 toUnixTime(const QDateTime &dateTime);

// The local date-time `seconds` after 1970-01-01 00:00 UTC. Throws Exception when the
// instant lies beyond +-8.64e15 milliseconds from 1970.
QDateTime ToTime(qint64 seconds);
