#pragma once

#include "plugin_host/encodable_value.h"

#include <QVariant>

// Conversion between the application's QVariant values and the codec's values.
//   null <-> invalid QVariant, bool <-> bool, int32 <-> int, int64 <-> qlonglong,
//   double <-> double, text <-> QString, bytes <-> QByteArray, list <-> QVariantList,
//   map <-> QVariantMap (text keys only).
// Also accepted towards the codec: uint and qulonglong (as int64 when they fit), float,
// QStringList, QVariantHash. Anything else throws CodecException.
plugin_api::EncodableValue toEncodable(const QVariant &value);
QVariant toVariant(const plugin_api::EncodableValue &value);
