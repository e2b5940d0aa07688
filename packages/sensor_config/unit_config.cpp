/*
 * Reads and writes the unit definition: a list of units, each with an id, a display label and a
 * number, plus thirteen named lists of unit ids. fromJson reads every key through the req*
 * helpers, and toJson writes the units back together with the id lists it gets from idLists(),
 * which pairs each key with its list. The find methods scan the units in order and return a copy
 * of the first match.
 */
#include "sensor_config/unit_config.h"

using namespace json_read;

Unit Unit::fromJson(const Json &object)
{
    Unit u;
    u.id = reqText(object, "id");
    u.unit = reqText(object, "unit");
    u.value = reqInt(object, "value");
    return u;
}

Json Unit::toJson() const
{
    Json o = Json::object();
    o["id"] = text(id);
    o["unit"] = text(unit);
    o["value"] = value;
    return o;
}

UnitConfig UnitConfig::fromJson(const Json &object)
{
    UnitConfig c;
    // The key name "units" is passed along so that parseObjectList can refer to this list while it
    // builds each entry with Unit::fromJson.
    c.units = parseObjectList<Unit>(reqArray(object, "units"), "units", &Unit::fromJson);
    c.lengthUnitIds = reqTextList(object, "lengthUnitIds");
    c.flowUnitIds = reqTextList(object, "flowUnitIds");
    c.consumptionUnitIds = reqTextList(object, "consumptionUnitIds");
    c.tempUnitIds = reqTextList(object, "tempUnitIds");
    c.pressUnitIds = reqTextList(object, "pressUnitIds");
    c.velUnitIds = reqTextList(object, "velUnitIds");
    c.dpUnitIds = reqTextList(object, "dpUnitIds");
    c.absHumUnitIds = reqTextList(object, "absHumUnitIds");
    c.relHumUnitIds = reqTextList(object, "relHumUnitIds");
    c.vapRathUnitIds = reqTextList(object, "vapRathUnitIds");
    c.alarmUnitIds = reqTextList(object, "alarmUnitIds");
    c.pulsUnitIds = reqTextList(object, "pulsUnitIds");
    c.humidityUnitIds = reqTextList(object, "humidityUnitIds");
    return c;
}

Json UnitConfig::toJson() const
{
    Json o = Json::object();
    Json list = Json::array();
    for (const Unit &u : units)
        list.push_back(u.toJson());
    o["units"] = list;
    // The id lists are written under the keys idLists() gives. They match the keys fromJson reads
    // only while the two sets of names stay in step.
    for (const auto &[key, ids] : idLists())
        o[key] = textList(*ids);
    return o;
}

// Returns pointers into this object, valid only while it lives. The order here sets the order in
// which toJson assigns the keys and in which callers walk the lists.
QList<std::pair<const char *, const QStringList *>> UnitConfig::idLists() const
{
    return {
        {"lengthUnitIds", &lengthUnitIds},
        {"flowUnitIds", &flowUnitIds},
        {"consumptionUnitIds", &consumptionUnitIds},
        {"tempUnitIds", &tempUnitIds},
        {"pressUnitIds", &pressUnitIds},
        {"velUnitIds", &velUnitIds},
        {"dpUnitIds", &dpUnitIds},
        {"absHumUnitIds", &absHumUnitIds},
        {"relHumUnitIds", &relHumUnitIds},
        {"vapRathUnitIds", &vapRathUnitIds},
        {"alarmUnitIds", &alarmUnitIds},
        {"pulsUnitIds", &pulsUnitIds},
        {"humidityUnitIds", &humidityUnitIds},
    };
}

// With duplicate ids, labels or numbers the earlier unit wins, because the search stops at the
// first match; an empty optional means there was no match.
std::optional<Unit> UnitConfig::findById(const QString &id) const
{
    for (const Unit &u : units)
        if (u.id == id)
            return u;
    return std::nullopt;
}

std::optional<Unit> UnitConfig::findByLabel(const QString &label) const
{
    for (const Unit &u : units)
        if (u.unit == label)
            return u;
    return std::nullopt;
}

std::optional<Unit> UnitConfig::findByValue(qint64 value) const
{
    for (const Unit &u : units)
        if (u.value == value)
            return u;
    return std::nullopt;
}
