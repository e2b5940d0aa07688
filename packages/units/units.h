#pragma once

#include <QStringList>

// The display labels of the 94 units, indexed by unit number (number 0 is a single blank).
const QStringList &units();

// Converts a value between two units of the same quantity (temperature, pressure,
// volume flow, mass flow). Any other pair returns the value unchanged.
// isDelta: the value is a difference (an offset), so °C <-> °F scales without the 32 shift.
double convertUnitValue(int from, int to, double value, bool isDelta = false);
