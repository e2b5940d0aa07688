/*
 * Builds, once on first use, the list of every unit with its value name, label and number, and
 * filters that list by name; the filtered result keeps the list's unit-number order.
 */
#include "units/units_rq3xx.h"

#include "units/unit_id.h"

const QList<UnitEntry> &unitsRQ3xx()
{
    static const QList<UnitEntry> list = [] {
        QList<UnitEntry> l;
        l.reserve(unitIdCount);
        for (UnitIdEnum id : allUnitIds())
            l.append(UnitEntry{unitIdName(id), unitIdLabel(id), unitNumber(id)});
        return l;
    }();
    return list;
}

QList<UnitEntry> filterUnitsRQ3xx(const QStringList &ids)
{
    QList<UnitEntry> result;
    for (const UnitEntry &entry : unitsRQ3xx()) {
        if (ids.contains(entry.id))
            result.append(entry);
    }
    return result;
}
