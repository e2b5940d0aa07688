#pragma once

#include "sensor_config/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One unit a sensor knows: the UnitIdEnum value name, the display label and the unit number.
struct Unit {
    QString id;
    QString unit;
    qint64 value = 0;

    static Unit fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const Unit &) const = default;
};

// The unit definition of a sensor type: its units and, per quantity, the units offered
// (lists of UnitIdEnum value names).
struct UnitConfig {
    QList<Unit> units;
    QStringList lengthUnitIds;
    QStringList flowUnitIds;
    QStringList consumptionUnitIds;
    QStringList tempUnitIds;
    QStringList pressUnitIds;
    QStringList velUnitIds;
    QStringList dpUnitIds;
    QStringList absHumUnitIds;
    QStringList relHumUnitIds;
    QStringList vapRathUnitIds;
    QStringList alarmUnitIds;
    QStringList pulsUnitIds;
    QStringList humidityUnitIds;

    static UnitConfig fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const UnitConfig &) const = default;

    // The first unit with that id / display label / unit number, or none.
    std::optional<Unit> findById(const QString &id) const;
    std::optional<Unit> findByLabel(const QString &label) const;
    std::optional<Unit> findByValue(qint64 value) const;

    // The thirteen id lists with their keys, in file order.
    QList<std::pair<const char *, const QStringList *>> idLists() const;
};
