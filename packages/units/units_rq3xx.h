#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One unit as the unit definition files describe it: the UnitIdEnum value name,
// its label and its unit number.
struct UnitEntry {
    QString id;
    QString unit;
    int value = 0;

    bool operator==(const UnitEntry &) const = default;
};

// Every unit of UnitIdEnum in unit-number order; built once.
const QList<UnitEntry> &unitsRQ3xx();

// The entries of unitsRQ3xx() whose id is in `ids`, in unit-number order
// (not in the order of `ids`). Unknown ids are skipped.
QList<UnitEntry> filterUnitsRQ3xx(const QStringList &ids);
