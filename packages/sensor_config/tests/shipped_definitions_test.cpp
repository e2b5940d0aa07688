// The definition set shipped in the program's resources: every sensor configuration
// loads through ConfigManager with all the files it names, and the files agree with
// each other and with the program's own tables.

#include "sensor_config/asset_bundle.h"
#include "sensor_config/brand_config.h"
#include "sensor_config/catalog_enums.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/modbus_config.h"
#include "sensor_config/sensor_error_catalog.h"
#include "sensor_config/sensor_type.h"

#include "test_support/test_support.h"
#include "units/unit_id.h"
#include "units/units.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Converts a QString to std::string so that gtest can print its text in failure messages and
// EXPECT_EQ can compare plain strings.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Lists the English configuration files in the bundled senscfg folder, sorted by name. Each file
// name is the sensor's signature followed by "_en.json", for example 11111114_en.json.
QStringList shippedConfigFiles()
{
    return QDir(AssetBundle::resolve(QStringLiteral("assets/data/senscfg")))
        .entryList({QStringLiteral("*_en.json")}, QDir::Files, QDir::Name);
}

// Parses the bundled file's bytes straight from their byte range, without copying them into a
// std::string first.
Json assetJson(const QString &path)
{
    const QByteArray bytes = AssetBundle::loadBytes(path);
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// True if the recorder captured any record at Severe level. Lower levels do not count, so warnings
// alone do not fail the loading checks.
bool hasSevere(const RecordedLog &log)
{
    for (const LogRecord &r : log.records())
        if (r.level == LogLevel::Severe)
            return true;
    return false;
}

// Every rule that a configuration or parameter definition holds, with where it stands.
void collectRules(const SensorConfiguration &c, QList<std::pair<QString, DependingOn>> &out)
{
    // Adds the visibility rule of each value that has one, labelled with the list's name and the
    // value's name separated by a space.
    const auto values = [&](const QList<SensorValueConfiguration> &list, const QString &where) {
        for (const auto &v : list)
            if (v.isVisible)
                out.append({where + QStringLiteral(" ") + v.name, *v.isVisible});
    };
    values(c.displayValues, QStringLiteral("displayValues"));
    values(c.actualValues, QStringLiteral("actualValues"));
    values(c.rawValues, QStringLiteral("rawValues"));
    // Walks all eight group lists. value_or with an empty list lets a group that lacks params or
    // feature contribute nothing from the missing part. A parameter can add two rules, one for
    // visibility and one for disabling, both under the same "group/name" label.
    for (const QList<Config> *groups : {&c.paramSettings, &c.outputSettings, &c.interfaceSettings, &c.expertSettings,
                                        &c.settingsFactory, &c.calibrFactory, &c.interfaceFactory, &c.specialFactory}) {
        for (const Config &g : *groups) {
            for (const ConfigPara &p : g.params.value_or(QList<ConfigPara>{})) {
                if (p.isVisible)
                    out.append({g.name + QStringLiteral("/") + p.name, *p.isVisible});
                if (p.isDisabled)
                    out.append({g.name + QStringLiteral("/") + p.name, *p.isDisabled});
            }
            for (const FeatureConfig &f : g.feature.value_or(QList<FeatureConfig>{}))
                if (f.isVisible)
                    out.append({g.name + QStringLiteral("/") + f.name, *f.isVisible});
        }
    }
}

// Pairs each of the eight group lists with its key so failures can name the list. The pointers
// point into c and are valid only while c lives.
QList<std::pair<const char *, const QList<Config> *>> groupLists(const SensorConfiguration &c)
{
    return {{"paramSettings", &c.paramSettings},     {"outputSettings", &c.outputSettings},
            {"interfaceSettings", &c.interfaceSettings}, {"expertSettings", &c.expertSettings},
            {"settingsFactory", &c.settingsFactory}, {"calibrFactory", &c.calibrFactory},
            {"interfaceFactory", &c.interfaceFactory}, {"specialFactory", &c.specialFactory}};
}

// Gives the number of 16-bit Modbus registers a fixed-size type occupies: "float" is 32 bits, so 2
// registers, and "double" takes 4. A result of -1 marks types of free length, for which the caller
// checks only a lower bound.
int registerSize(const QString &datatyp)
{
    if (datatyp == QLatin1String("int16") || datatyp == QLatin1String("uint16"))
        return 1;
    if (datatyp == QLatin1String("int32") || datatyp == QLatin1String("uint32") || datatyp == QLatin1String("float"))
        return 2;
    if (datatyp == QLatin1String("double"))
        return 4;
    return -1; // byte blocks and texts: any length
}

} // namespace

// Checks that the resources the later tests read are present: branding, a status catalogue, a
// gateway definition and at least four sensor configurations.
TEST(ShippedDefinitions, TheResourcesAreCompiledIn)
{
    EXPECT_TRUE(AssetBundle::exists(QStringLiteral("assets/data/branding/qr/branding.json")));
    EXPECT_TRUE(AssetBundle::exists(QStringLiteral("assets/data/errdef/err_RQ3xx.json")));
    EXPECT_TRUE(AssetBundle::exists(QStringLiteral("assets/data/bledef/RQ3xx.json")));
    EXPECT_GE(shippedConfigFiles().size(), 4);
}

TEST(ShippedDefinitions, BrandingListsExactlyTheShippedSensors)
{
    // A fresh, empty temporary directory serves as the base path, so no files from an earlier run
    // sit on it.
    QTemporaryDir base;
    ConfigManager m;
    // The log is created before the load so that its records cover the load.
    RecordedLog log;
    // runTask waits for the load's task to finish before m.brand() is read.
    runTask(m.loadBranding(base.path()));
    EXPECT_FALSE(hasSevere(log)) << s(log.messages().join(QLatin1Char('\n')));
    const auto brand = m.brand();
    EXPECT_EQ(s(brand->brandName), "qr");
    EXPECT_EQ(s(brand->appname), "Kelvio");
    EXPECT_EQ(s(brand->company), "Halvenit");

    QSet<qint64> configured;
    // The signature is the text before the first underscore of each file name, so 33333334_en.json
    // gives 33333334. The branding must list exactly this set, with no sensors added or missing.
    for (const QString &file : shippedConfigFiles())
        configured.insert(file.section(QLatin1Char('_'), 0, 0).toLongLong());
    QSet<qint64> supported;
    for (const BrandSensor &sensor : brand->supportedSensors)
        supported.insert(sensor.signature);
    EXPECT_EQ(supported, configured);
    // These four signatures must always be present. Dropping one of their files fails here even if
    // the branding is edited to match.
    for (qint64 required : {11111114LL, 33333334LL, 33333333LL, 1900552533LL})
        EXPECT_TRUE(supported.contains(required)) << required;
}

// For each shipped configuration, loads everything with a fresh ConfigManager and base path, then
// cross-checks the configuration, parameters, units, register maps and rules against each other.
// featuresSeen collects feature ids across all files for the final coverage check after the loop.
TEST(ShippedDefinitions, EverySensorLoadsWithAllItsFilesAndTheFilesAgree)
{
    const QStringList files = shippedConfigFiles();
    ASSERT_FALSE(files.isEmpty());
    QSet<FeatureIdEnum> featuresSeen;

    for (const QString &file : files) {
        SCOPED_TRACE(s(file));
        QTemporaryDir base;
        ConfigManager m;
        RecordedLog log;
        // ASSERT returns from the whole test, so one failed load ends the test without checking
        // the remaining files. This is needed because the dereferences of config, para and units
        // below require every part to be loaded.
        ASSERT_TRUE(runTask(m.loadConfig(base.path(), file)));
        ASSERT_TRUE(runTask(m.loadParadef(base.path())));
        ASSERT_TRUE(runTask(m.loadUnitdef(base.path())));
        ASSERT_TRUE(runTask(m.loadErrdef(base.path())));
        ASSERT_TRUE(runTask(m.loadBootloader(base.path())));
        EXPECT_FALSE(hasSevere(log)) << s(log.messages().join(QLatin1Char('\n')));

        const SensorConfiguration &c = *m.config();
        const ParaConfig &para = *m.para();
        const UnitConfig &units = *m.units();

        // Identity against the sensor-type table.
        EXPECT_EQ(QStringLiteral("%1_en.json").arg(c.signature), file);
        const DeviceTypeEnum type = SensorType::getType(c.signature);
        ASSERT_NE(type, DeviceTypeEnum::unknown);
        EXPECT_EQ(s(c.deviceFamily), s(deviceFamilyLabel(SensorType::getFamily(c.signature))));
        EXPECT_EQ(s(c.name), s(deviceTypeLabel(type)));
        EXPECT_NE(m.bootloader()->type, BtldrTypeEnum::undef);

        // Register maps of every interface.
        ASSERT_FALSE(c.sensorInterface.isEmpty());
        QList<ModbusConfig> maps;
        for (const SensorComInterface &i : c.sensorInterface) {
            EXPECT_TRUE(QStringList({"Modbus", "Bluetooth", "Sim"}).contains(i.type)) << s(i.type);
            // Each interface names its register-map file under interfacedef. All the maps are kept
            // so that every parameter can be checked against each of them.
            maps << ModbusConfig::fromJson(assetJson(QStringLiteral("assets/data/interfacedef/") + i.definition));
        }
        // A Modbus interface is required for every sensor, whatever other interfaces it also has.
        ASSERT_TRUE(c.interfaceDefinition(QStringLiteral("Modbus")).has_value());

        // Every parameter: a known data type, a register in every map, units that exist,
        // references and rules that name defined parameters.
        QSet<QString> paraIds;
        // A first pass collects every parameter id, so the second pass can check references to
        // parameters that are defined later in the list.
        for (const Parameter &p : para.parameters) {
            SCOPED_TRACE(s(p.sId));
            EXPECT_FALSE(paraIds.contains(p.sId)) << "defined twice";
            paraIds.insert(p.sId);
            EXPECT_TRUE(paraDataTypeFromLabel(p.sDatatype).has_value()) << s(p.sDatatype);
            // A fixed unit written as "-" is not looked up among the units.
            if (p.unit && p.unit->fixed && *p.unit->fixed != QLatin1String("-")) {
                EXPECT_TRUE(units.findById(*p.unit->fixed).has_value()) << s(*p.unit->fixed);
            }
            if (p.options) {
                EXPECT_FALSE(p.options->isEmpty());
            }
        }
        for (const Parameter &p : para.parameters) {
            SCOPED_TRACE(s(p.sId));
            // A parameter whose unit is chosen by another parameter names that parameter in
            // reference. That parameter's options must all be units: each option's value is a unit
            // number, and the option's label must match that unit's label.
            if (p.unit && p.unit->reference) {
                const auto ref = para.find(*p.unit->reference);
                ASSERT_TRUE(ref.has_value()) << s(*p.unit->reference);
                ASSERT_TRUE(ref->options.has_value());
                // A unit-selection parameter offers units by their numbers and labels.
                for (const EnumOption &o : *ref->options) {
                    const auto unit = units.findByValue(o.value);
                    ASSERT_TRUE(unit.has_value()) << o.value;
                    EXPECT_EQ(s(unit->unit), s(o.label));
                }
            }
            if (p.dependOn) {
                EXPECT_TRUE(paraIds.contains(p.dependOn->formula.parameter)) << s(p.dependOn->formula.parameter);
            }
            // Every parameter needs a register in every map, not just in one, so no interface can
            // lack a parameter unnoticed.
            for (const ModbusConfig &map : maps) {
                bool found = false;
                for (const ModbusRegisterConfig &r : map.registers)
                    found = found || r.id == p.sId;
                EXPECT_TRUE(found) << "no register in " << s(map.description);
            }
        }

        // Registers: valid tables and encodings, lengths that fit, no overlaps but for
        // the byte blocks that span single registers, the fixed registers where the
        // transports expect them.
        for (const ModbusConfig &map : maps) {
            // Maps each register address to the id of the register that claimed it, so an overlap
            // can report both parties.
            QHash<qint64, QString> owner;
            for (const ModbusRegisterConfig &r : map.registers) {
                SCOPED_TRACE(s(r.id));
                EXPECT_TRUE(QList<qint64>({1, 2, 3, 4, 16}).contains(r.type));
                const auto encoding = modbusDataTypeFromLabel(r.datatyp);
                ASSERT_TRUE(encoding.has_value()) << s(r.datatyp);
                EXPECT_TRUE(paraIds.contains(r.id)) << "register without parameter";
                const int size = registerSize(r.datatyp);
                // A fixed-size type must have exactly its register count. A free-length type needs
                // at least one register, and "uint32float" needs at least four.
                if (size > 0)
                    EXPECT_EQ(r.len, size);
                else
                    EXPECT_GE(r.len, r.datatyp == QLatin1String("uint32float") ? 4 : 1);
                // Registers encoded as boolean are never entered in owner, so they may share
                // addresses with other registers without failing.
                if (*encoding == ModbusDataType::boolean)
                    continue;
                // Claims every address of the register's span: address 1000 with len 2 claims 1000
                // and 1001. A second claim on an address fails and names the first owner.
                for (qint64 a = r.address; a < r.address + r.len; ++a) {
                    EXPECT_FALSE(owner.contains(a)) << a << " also used by " << s(owner.value(a));
                    owner.insert(a, r.id);
                }
            }
            // Each common register must appear in every map with the same id, address and data
            // type.
            for (const ModbusRegisterConfig &fixed : modbus_common::modbusRegisters()) {
                bool found = false;
                for (const ModbusRegisterConfig &r : map.registers)
                    found = found || (r.id == fixed.id && r.address == fixed.address && r.datatyp == fixed.datatyp);
                EXPECT_TRUE(found) << s(fixed.id);
            }
            // owner.value returns an empty string for an unclaimed address, so these checks also
            // fail when address 1000 or 1018 is unused or is held only by a boolean register.
            EXPECT_EQ(s(owner.value(1000)), s(c.actualValues.first().accessUnitList.first().uid))
                << "the first live value sits at 1000";
            EXPECT_EQ(s(owner.value(1018)), "IdStatus");
        }

        // Shown values: every unit variant names a parameter whose fixed unit is the
        // variant's unit, and the unit-selection parameter offers that unit.
        for (const auto *list : {&c.displayValues, &c.actualValues, &c.rawValues}) {
            // For each shown value, every unit variant must name a defined parameter. A variant
            // with a unit label must map to a unit whose id equals that parameter's fixed unit.
            for (const SensorValueConfiguration &v : *list) {
                SCOPED_TRACE(s(v.name));
                ASSERT_FALSE(v.accessUnitList.isEmpty());
                std::optional<Parameter> selector;
                // An empty accessUnitIndex means the value has no unit-selection parameter, and
                // the check that a unit is offered is skipped.
                if (!v.accessUnitIndex.isEmpty()) {
                    selector = para.find(v.accessUnitIndex);
                    ASSERT_TRUE(selector && selector->options) << s(v.accessUnitIndex);
                }
                for (const AccessUnit &a : v.accessUnitList) {
                    const auto p = para.find(a.uid);
                    ASSERT_TRUE(p.has_value()) << s(a.uid);
                    // A variant without a unit label skips the unit checks; only its parameter has
                    // to exist.
                    if (a.unit.isEmpty()) {
                        continue;
                    }
                    const auto unit = units.findByLabel(a.unit);
                    ASSERT_TRUE(unit.has_value()) << s(a.unit);
                    ASSERT_TRUE(p->unit && p->unit->fixed) << s(a.uid);
                    EXPECT_EQ(s(*p->unit->fixed), s(unit->id)) << s(a.uid);
                    if (selector) {
                        bool offered = false;
                        for (const EnumOption &o : *selector->options)
                            offered = offered || o.value == unit->value;
                        EXPECT_TRUE(offered) << s(a.unit);
                    }
                }
            }
        }
        // Device-info entries must name defined parameters.
        for (const DeviceInfoValue &d : c.deviceInfos)
            EXPECT_TRUE(paraIds.contains(d.id)) << s(d.id);

        // Groups: all eight lists filled, names unique per list (the pages key their
        // sections by name), every parameter and feature known.
        for (const auto &[key, groups] : groupLists(c)) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(groups->isEmpty());
            QSet<QString> names;
            for (const Config &g : *groups) {
                EXPECT_FALSE(names.contains(g.name)) << s(g.name);
                names.insert(g.name);
                // The != of two bools is true only when exactly one of them is set, so a group
                // with both params and feature, or with neither, fails.
                EXPECT_TRUE(g.params.has_value() != g.feature.has_value()) << s(g.name);
                for (const ConfigPara &p : g.params.value_or(QList<ConfigPara>{}))
                    EXPECT_TRUE(paraIds.contains(p.id)) << s(g.name) << "/" << s(p.id);
                for (const FeatureConfig &f : g.feature.value_or(QList<FeatureConfig>{})) {
                    // A feature name that featureIdFromLabel does not know maps to undef and fails
                    // here.
                    const FeatureIdEnum id = featureIdFromLabel(f.name);
                    EXPECT_NE(id, FeatureIdEnum::undef) << s(f.name);
                    featuresSeen.insert(id);
                }
            }
        }

        // Rules: a known parameter, a value type that is evaluated, a comparison value
        // that is a number for integer rules.
        QList<std::pair<QString, DependingOn>> rules;
        // Rules come from values and groups through collectRules, plus each parameter's own
        // dependOn, which is labelled by the parameter id.
        collectRules(c, rules);
        for (const Parameter &p : para.parameters)
            if (p.dependOn)
                rules.append({p.sId, *p.dependOn});
        for (const auto &[where, rule] : rules) {
            SCOPED_TRACE(s(where));
            EXPECT_TRUE(paraIds.contains(rule.formula.parameter)) << s(rule.formula.parameter);
            // Only uint32 and string rules are accepted, and each one is then evaluated once with
            // a sample of its type.
            EXPECT_TRUE(rule.formula.valueType == QLatin1String("uint32") || rule.formula.valueType == QLatin1String("string"));
            RecordedLog ruleLog;
            // A uint32 rule gets 0xFF and a string rule gets "x". The result itself is ignored:
            // only an empty ruleLog counts, so a rule that logs anything while being evaluated
            // fails.
            const QVariant sample = rule.formula.valueType == QLatin1String("uint32") ? QVariant(qint64(0xFF))
                                                                                     : QVariant(QStringLiteral("x"));
            rule.formula.getResult(sample);
            EXPECT_TRUE(ruleLog.records().isEmpty()) << s(ruleLog.messages().join(QLatin1Char('\n')));
        }
    }

    // Together the sensors offer every feature view of the pages.
    for (FeatureIdEnum id : allFeatureIds()) {
        // Every feature id except undef must appear in at least one shipped configuration. A
        // single file cannot show this, so the check runs after the loop.
        if (id != FeatureIdEnum::undef) {
            EXPECT_TRUE(featuresSeen.contains(id)) << s(featureIdName(id));
        }
    }
}

TEST(ShippedDefinitions, UnitDefinitionMatchesTheUnitTable)
{
    // Entry i of the shipped unit file must carry the name of unit id i, the number i and the
    // label that units() gives at i, so the file follows the order of the program's unit ids.
    const UnitConfig units = UnitConfig::fromJson(assetJson(QStringLiteral("assets/data/unitdef/unitdef_qr.json")));
    // Pinning the count keeps the index loop below within both lists.
    ASSERT_EQ(units.units.size(), unitIdCount);
    for (int i = 0; i < unitIdCount; ++i) {
        SCOPED_TRACE(i);
        const UnitIdEnum id = *unitIdFromNumber(i);
        EXPECT_EQ(s(units.units[i].id), s(unitIdName(id)));
        EXPECT_EQ(units.units[i].value, i);
        EXPECT_EQ(s(units.units[i].unit), s(::units().at(i)));
    }
    // These labels contain a non-ASCII character, so the checks show that such text comes through
    // from the file to findByLabel intact.
    EXPECT_TRUE(units.findByLabel(QStringLiteral("m³")).has_value());
    EXPECT_TRUE(units.findByLabel(QStringLiteral("m³/h")).has_value());
    // Each id list must be non-empty and must name only unit ids the program knows.
    for (const auto &[key, ids] : units.idLists()) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ids->isEmpty());
        for (const QString &id : *ids)
            EXPECT_TRUE(unitIdFromName(id).has_value()) << s(id);
    }
    // The alarm and pulse lists must equal the program's own tables.
    EXPECT_EQ(units.alarmUnitIds, alarmUnitIds());
    EXPECT_EQ(units.pulsUnitIds, pulsUnitIds());
}

TEST(ShippedDefinitions, ReadByIdParametersOfTheProgramAreDefinedForTheRqFamily)
{
    // The parameters that the program reads or writes by name.
    const char *ids[] = {
        "Id4_20mA_I", "IdAnalogSettings", "IdAvTime", "IdBacklightSet", "IdBaudrate", "IdCaldate", "IdCalibrGasIdx",
        "IdCodesig", "IdConsumptionAvDisplay", "IdFilterType", "IdFlammable", "IdFlowAvDisplay", "IdFlowMaxDisplay",
        "IdFlowMinDisplay", "IdGasActual", "IdGasFactor", "IdGasIdx0", "IdGasIdx1", "IdGasIdx7", "IdGasIdx14",
        "IdGasOffset", "IdGasSubType", "IdGasTempAvDisplay", "IdGasTempMaxDisplay", "IdGasTempMinDisplay",
        "IdHumidityOffsetUser", "IdHwVersion", "IdLocation", "IdLpRc", "IdMaxFlowDisplay", "IdMbTcpByteOrder",
        "IdMbTcpPort", "IdMbTcpTOut", "IdMbTcpUi", "IdModbusId", "IdNextCalDate", "IdOptionboard", "IdParity",
        "IdPartnr", "IdPipeDiameter", "IdPressOffsetUser", "IdPressTypRelAbs", "IdProdcode", "IdProddate",
        "IdRefPress", "IdRefTemp", "IdRelaisSettings", "IdResetAv", "IdResetMinMax", "IdRotateLcd", "IdRuntime",
        "IdSerial", "IdStatus", "IdStopbits", "IdSwVersion", "IdSysPress", "IdSyspressMaxDisplay",
        "IdSyspressMinDisplay", "IdTempOffset", "IdUnitConsumption", "IdUnitFlow", "IdUnitHumidity", "IdUnitLength",
        "IdUnitPress", "IdUnitTemp", "IdUnitVelocity", "IdVelocityAvDisplay", "IdVelocityMaxDisplay",
        "IdVelocityMinDisplay", "IdWordOrder", "IdZerPnt", "IdZerPntSet",
    };
    // Every parameter id the program uses by name must be defined in the RQ3xx parameter file.
    const ParaConfig para = ParaConfig::fromJson(assetJson(QStringLiteral("assets/data/paradef/paradef_RQ3xx.json")));
    for (const char *id : ids)
        EXPECT_TRUE(para.find(QString::fromLatin1(id)).has_value()) << id;
    // The offset tiles show only parameters with a rule; the block registers are byte blocks.
    EXPECT_TRUE(para.find(QStringLiteral("IdPressOffsetUser"))->dependOn.has_value());
    EXPECT_TRUE(para.find(QStringLiteral("IdHumidityOffsetUser"))->dependOn.has_value());
    for (const char *block : {"IdResetAv", "IdResetMinMax", "IdAnalogSettings", "IdRelaisSettings", "IdModbusId"})
        EXPECT_EQ(s(para.find(QString::fromLatin1(block))->sDatatype), "bool") << block;
}

// Each catalogue must parse with no log records, its entry count must equal the JSON array length,
// its bits must lie in 0 to 31 without repeats, and every entry's German text must differ from its
// English text.
TEST(ShippedDefinitions, StatusCataloguesHaveEnglishAndGermanTextForEveryEntry)
{
    for (const QString &name : {QStringLiteral("err_RQ3xx.json"), QStringLiteral("err_TH3xx.json")}) {
        SCOPED_TRACE(s(name));
        const Json json = assetJson(QStringLiteral("assets/data/errdef/") + name);
        RecordedLog log;
        const SensorErrorCatalog catalog = SensorErrorCatalog::fromJson(json);
        EXPECT_TRUE(log.records().isEmpty()) << "no entry is skipped";
        // Comparing with the raw array length catches dropped entries even when nothing was
        // logged.
        ASSERT_EQ(catalog.entries.size(), static_cast<qsizetype>(json["entries"].size()));
        QSet<int> bits;
        for (const SensorErrorCatalogEntry &e : catalog.entries) {
            EXPECT_GE(e.bit, 0);
            EXPECT_LE(e.bit, 31) << "the status word has 32 bits";
            EXPECT_FALSE(bits.contains(e.bit));
            bits.insert(e.bit);
            EXPECT_NE(e.textForLanguage(QStringLiteral("de"), {}), e.textForLanguage(QStringLiteral("en"), {}));
        }
    }
}

TEST(ShippedDefinitions, GatewayDefinitionCarriesTheConfigurationKeys)
{
    // at() throws for a missing key, so a missing key fails the test as an error, and a present
    // key of the wrong type fails its type check.
    const Json json = assetJson(QStringLiteral("assets/data/bledef/RQ3xx.json"));
    const Json &data = json.at("bluetoothData");
    const Json &gateway = data.at("gateway");
    for (const char *key : {"name", "location", "version"})
        EXPECT_TRUE(gateway.at(key).is_string()) << key;
    EXPECT_TRUE(gateway.at("cfgid").is_number_unsigned());
    const Json &adv = gateway.at("advertising");
    EXPECT_TRUE(adv.at("interval").is_number_integer());
    EXPECT_TRUE(adv.at("encrypted").is_boolean());
    EXPECT_TRUE(adv.at("srtype").is_number_integer());
    EXPECT_TRUE(adv.at("update").is_number_integer());
    const Json &connection = gateway.at("connection");
    EXPECT_TRUE(connection.at("encrypted").is_boolean());
    for (const char *key : {"minCi", "maxCi", "slaveLat", "conTout"})
        EXPECT_TRUE(connection.at("cp").at(key).is_number_integer()) << key;

    const ParaConfig para = ParaConfig::fromJson(assetJson(QStringLiteral("assets/data/paradef/paradef_RQ3xx.json")));
    QSet<qint64> types;
    // Collects the declared datatype numbers. Every register must then use one of them and name a
    // parameter of the RQ3xx file.
    for (const Json &t : data.at("datatypes")) {
        types.insert(t.at("type").get<qint64>());
        for (const Json &o : t.at("options")) {
            EXPECT_TRUE(o.at("value").is_number_integer());
            EXPECT_TRUE(o.at("label").is_string());
            EXPECT_TRUE(o.at("format").is_string());
        }
    }
    for (const Json &r : data.at("registers")) {
        EXPECT_TRUE(para.find(QString::fromStdString(r.at("id").get<std::string>())).has_value());
        EXPECT_TRUE(types.contains(r.at("datatype").get<qint64>()));
    }
    // Each advertised value must name a known parameter and a unit number that unitIdFromNumber
    // accepts.
    for (const Json &v : data.at("advValues")) {
        EXPECT_TRUE(v.at("index").is_number_integer());
        EXPECT_TRUE(v.at("name").is_string());
        EXPECT_TRUE(para.find(QString::fromStdString(v.at("valueId").get<std::string>())).has_value());
        EXPECT_TRUE(unitIdFromNumber(v.at("unitId").get<int>()).has_value());
        EXPECT_TRUE(v.at("enabled").is_boolean());
    }
}
