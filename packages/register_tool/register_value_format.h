#pragma once

#include "register_tool/register_definition.h"

#include <QString>

// The value formats of the register tool: how a value read is shown and how a value entered
// becomes the value written.

// The value to show for what a read delivered, the first rule that applies: raw bytes as
// upper-case hexadecimal pairs joined by blanks; a lockedFloat real as the four characters
// of its single-precision bytes, most significant first, without white space at the end; a
// versionUInt32 integer as "major.minor" (minor at least two digits); a dateUInt32 integer
// as the local "yyyy-MM-dd HH:mm:ss"; anything else unchanged.
ParaValue formatReadValue(const ModbusRegisterDefinition001 &definition, const ParaValue &result);

// The value to write for the definition's entered value (none counts as the empty text).
// Raises Exception with the message to show:
//   dateUInt32    "Date must use the format yyyy-MM-dd HH:mm:ss."   (seconds since 1970)
//   versionUInt32 "Version must use the format major.minor." / "Version parts must be between 0 and 65535."
//   raw           "Raw values are hexadecimal byte pairs."           (the bytes)
// Other formats give the value unchanged.
ParaValue encodeWriteValue(const ModbusRegisterDefinition001 &definition);

// Pieces of the rules above, for the form's checks.
QString formatVersion(qint64 value);
QString formatDateTime(qint64 secondsSinceEpoch);
QString formatRawBytes(const QByteArray &bytes);
QString lockedFloatText(double value);
