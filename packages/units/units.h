#pragma once

#include <QStringList>

// The display labels of the 94 units, indexed by unit number (number 0 is a single blank).
const QStringList &units();

// Converts a value between two units of the same quantity (temperature, pressure,
// volume flow, mass flow). Any other pair returns the value unchanged.
// isDelta: the value is a difference (an offset), so °C <-> °F scales without the 32 shift.
double convertUnitValue(int from, int to, double value, bool isDelta = false);

// True when convertUnitValue really converts between the two units (or they are the
// same unit): both belong to one quantity of the table. Pairs such as mm and inch,
// m/s and ft/min, m³/h and kg/h, %RH and °Ctd are not converted.
bool canConvertUnit(int from, int to);
