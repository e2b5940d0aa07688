/*
 * Reads and writes a sensor configuration file as nested plain structs.
 * SensorConfiguration::fromJson reads its text fields and passes each list through optList, which
 * hands every element to that type's fromJson. Visibility and read-only rules go through
 * optDependingOn, and toJson writes them back through putRule. validate is a separate step after
 * parsing that checks the shown-value lists. interfaceDefinition picks the register-map file for a
 * protocol name.
 */
#include "sensor_config/sensor_configuration.h"

using namespace json_read;

namespace {

template<typename T>
QList<T> optList(const Json &object, const char *key)
{
    // A missing list key gives an empty list, so absent and [] read alike, and toJson always
    // writes [].
    if (const Json *array = optArray(object, key))
        return parseObjectList<T>(*array, key, &T::fromJson);
    return {};
}

template<typename T>
Json listJson(const QList<T> &items)
{
    Json list = Json::array();
    for (const T &item : items)
        list.push_back(item.toJson());
    return list;
}

// An absent rule leaves the key out of the output instead of writing null, unlike the other
// optional fields.
void putRule(Json &o, const char *key, const std::optional<DependingOn> &rule)
{
    if (rule)
        o[key] = rule->toJson();
}

} // namespace

SensorComInterface SensorComInterface::fromJson(const Json &object)
{
    SensorComInterface i;
    // Both keys are optional, so an interface entry may come back with empty type or definition.
    i.type = optText(object, "type");
    i.definition = optText(object, "definition");
    return i;
}

Json SensorComInterface::toJson() const
{
    Json o = Json::object();
    o["type"] = text(type);
    o["definition"] = text(definition);
    return o;
}

AccessUnit AccessUnit::fromJson(const Json &object)
{
    AccessUnit a;
    a.uid = optText(object, "uid");
    a.unit = optText(object, "unit");
    return a;
}

Json AccessUnit::toJson() const
{
    Json o = Json::object();
    o["uid"] = text(uid);
    o["unit"] = text(unit);
    return o;
}

SensorValueConfiguration SensorValueConfiguration::fromJson(const Json &object)
{
    SensorValueConfiguration v;
    v.name = optText(object, "name");
    v.format = optText(object, "format");
    v.accessUnitIndex = optText(object, "accessUnitIndex");
    v.accessUnitList = optList<AccessUnit>(object, "accessUnitList");
    // The rule key is "isVisible". An absent or null value gives none, meaning no rule applies.
    v.isVisible = optDependingOn(object, "isVisible");
    return v;
}

Json SensorValueConfiguration::toJson() const
{
    Json o = Json::object();
    o["name"] = text(name);
    o["format"] = text(format);
    o["accessUnitIndex"] = text(accessUnitIndex);
    o["accessUnitList"] = listJson(accessUnitList);
    putRule(o, "isVisible", isVisible);
    return o;
}

DeviceInfoValue DeviceInfoValue::fromJson(const Json &object)
{
    DeviceInfoValue d;
    d.name = optText(object, "name");
    d.id = optText(object, "id");
    d.format = optText(object, "format");
    // "isVisible" is not read for device information: the entry never has a rule.
    return d;
}

Json DeviceInfoValue::toJson() const
{
    Json o = Json::object();
    o["name"] = text(name);
    o["id"] = text(id);
    o["format"] = text(format);
    return o;
}

ConfigPara ConfigPara::fromJson(const Json &object)
{
    ConfigPara p;
    p.name = optText(object, "name");
    p.id = optText(object, "id");
    p.format = optText(object, "format");
    // The two rules are read independently, and either one may be absent.
    p.isDisabled = optDependingOn(object, "isDisabled");
    p.isVisible = optDependingOn(object, "isVisible");
    return p;
}

Json ConfigPara::toJson() const
{
    Json o = Json::object();
    o["name"] = text(name);
    o["id"] = text(id);
    o["format"] = text(format);
    putRule(o, "isDisabled", isDisabled);
    putRule(o, "isVisible", isVisible);
    return o;
}

FeatureConfig FeatureConfig::fromJson(const Json &object)
{
    FeatureConfig f;
    f.description = optText(object, "description");
    f.name = optText(object, "name");
    f.id = optText(object, "id");
    f.isVisible = optDependingOn(object, "isVisible");
    return f;
}

Json FeatureConfig::toJson() const
{
    Json o = Json::object();
    o["description"] = text(description);
    o["name"] = text(name);
    o["id"] = text(id);
    putRule(o, "isVisible", isVisible);
    return o;
}

Config Config::fromJson(const Json &object)
{
    Config c;
    c.name = optText(object, "name");
    c.accessLevel = optInt(object, "accessLevel");
    // Without a "params" array, params stays none rather than an empty list, and toJson then
    // writes null.
    if (const Json *params = optArray(object, "params"))
        c.params = parseObjectList<ConfigPara>(*params, "params", &ConfigPara::fromJson);
    if (const Json *feature = optArray(object, "feature"))
        c.feature = parseObjectList<FeatureConfig>(*feature, "feature", &FeatureConfig::fromJson);
    return c;
}

Json Config::toJson() const
{
    Json o = Json::object();
    o["name"] = text(name);
    o["accessLevel"] = accessLevel ? Json(*accessLevel) : Json(nullptr);
    o["params"] = params ? listJson(*params) : Json(nullptr);
    o["feature"] = feature ? listJson(*feature) : Json(nullptr);
    return o;
}

SensorConfiguration SensorConfiguration::fromJson(const Json &object)
{
    SensorConfiguration c;
    // A missing signature reads as 0.
    c.signature = optInt(object, "signature", 0);
    c.name = optText(object, "name");
    c.deviceFamily = optText(object, "deviceFamily");
    c.bootloader = optText(object, "bootloader");
    c.paradef = optText(object, "paradef");
    c.unitdef = optText(object, "unitdef");
    c.errdef = optText(object, "errdef");
    // Every list is optional and comes back empty when its key is missing.
    c.sensorInterface = optList<SensorComInterface>(object, "sensorInterface");
    c.displayValues = optList<SensorValueConfiguration>(object, "displayValues");
    c.deviceInfos = optList<DeviceInfoValue>(object, "deviceInfos");
    c.actualValues = optList<SensorValueConfiguration>(object, "actualValues");
    c.rawValues = optList<SensorValueConfiguration>(object, "rawValues");
    c.paramSettings = optList<Config>(object, "paramSettings");
    c.outputSettings = optList<Config>(object, "outputSettings");
    c.interfaceSettings = optList<Config>(object, "interfaceSettings");
    c.expertSettings = optList<Config>(object, "expertSettings");
    c.settingsFactory = optList<Config>(object, "settingsFactory");
    c.calibrFactory = optList<Config>(object, "calibrFactory");
    c.interfaceFactory = optList<Config>(object, "interfaceFactory");
    c.specialFactory = optList<Config>(object, "specialFactory");
    return c;
}

Json SensorConfiguration::toJson() const
{
    Json o = Json::object();
    o["signature"] = signature;
    o["name"] = text(name);
    o["deviceFamily"] = text(deviceFamily);
    o["bootloader"] = text(bootloader);
    o["paradef"] = text(paradef);
    o["unitdef"] = text(unitdef);
    o["errdef"] = text(errdef);
    o["sensorInterface"] = listJson(sensorInterface);
    o["displayValues"] = listJson(displayValues);
    o["deviceInfos"] = listJson(deviceInfos);
    o["actualValues"] = listJson(actualValues);
    o["rawValues"] = listJson(rawValues);
    o["paramSettings"] = listJson(paramSettings);
    o["outputSettings"] = listJson(outputSettings);
    o["interfaceSettings"] = listJson(interfaceSettings);
    o["expertSettings"] = listJson(expertSettings);
    o["settingsFactory"] = listJson(settingsFactory);
    o["calibrFactory"] = listJson(calibrFactory);
    o["interfaceFactory"] = listJson(interfaceFactory);
    o["specialFactory"] = listJson(specialFactory);
    return o;
}

// Returns the definition of the first interface whose type matches exactly, case included, even if
// its definition text is empty.
std::optional<QString> SensorConfiguration::interfaceDefinition(const QString &protocolName) const
{
    for (const SensorComInterface &i : sensorInterface) {
        if (i.type == protocolName)
            return i.definition;
    }
    return std::nullopt;
}

void SensorConfiguration::validate() const
{
    const auto check = [](const QList<SensorValueConfiguration> &values, const char *list) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Only an empty accessUnitList fails. Example message: displayValues[2]
            // ("Temperature"): accessUnitList is empty; every value needs at least one unit
            // variant.
            if (values[i].accessUnitList.isEmpty()) {
                throw DefinitionError(QStringLiteral("%1[%2] (\"%3\"): accessUnitList is empty; every value needs at least one unit variant")
                                          .arg(QString::fromLatin1(list))
                                          .arg(i)
                                          .arg(values[i].name));
            }
        }
    };
    // The lists are checked in this order and the first empty entry throws, so later problems
    // surface only after it is fixed. deviceInfos and the settings groups are not checked.
    check(displayValues, "displayValues");
    check(actualValues, "actualValues");
    check(rawValues, "rawValues");
}
