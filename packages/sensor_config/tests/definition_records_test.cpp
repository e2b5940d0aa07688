// Parsing and writing of the definition records: defaults of missing keys, the strict
// type checks (an integer is not a real), and the round trip through toJson.

#include "sensor_config/brand_config.h"
#include "sensor_config/btldr_description.h"
#include "sensor_config/catalog_enums.h"
#include "sensor_config/modbus_config.h"
#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/unit_config.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Converts to std::string so error messages can be searched with find and gtest prints them
// readably on failure.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Builds the Json tree that every fromJson below reads; each test writes its input as raw JSON
// text and passes it through here.
Json j(const std::string &text)
{
    return Json::parse(text);
}

// A complete dependency rule with a name and a bitmask formula, shared by the record tests; it has
// no "invert" key, which is why the round-trip test adds "invert": false to the expected output.
const char *kRule = R"({"name": "r", "formula": {"rule": "bitmask", "parameter": "IdOptionboard", "value": "0x20", "valueType": "uint32"}})";

} // namespace

// Only "signature" is given, so every text must come back empty and every list empty, with no key
// required.
TEST(SensorConfigurationRecord, OnlySignatureGivesEmptyTextsAndLists)
{
    const SensorConfiguration c = SensorConfiguration::fromJson(j(R"({"signature": 11111114})"));
    EXPECT_EQ(c.signature, 11111114);
    EXPECT_TRUE(c.name.isEmpty());
    EXPECT_TRUE(c.deviceFamily.isEmpty());
    EXPECT_TRUE(c.paradef.isEmpty());
    EXPECT_TRUE(c.actualValues.isEmpty());
    EXPECT_TRUE(c.specialFactory.isEmpty());
    // Explicit nulls read like missing keys: the result equals a default-constructed
    // configuration.
    EXPECT_EQ(SensorConfiguration::fromJson(j(R"({"signature": null, "name": null})")), SensorConfiguration{});
}

// Type checks are strict and any one wrong value rejects the whole file; the test matches only
// part of each message, so the wording after the path may change.
TEST(SensorConfigurationRecord, WrongTypesFailTheWholeFile)
{
    // Each text breaks the file at a different depth; the error names the path.
    struct Case {
        const char *json;
        const char *path;
    };
    // Each pair is the input and a substring its error message must contain. The string "123" and
    // the real 1.0 both fail as a signature, and the real gets its own message. A bare true is not
    // a rule object. A rule object without "formula" reports an empty rule name after "Invalid
    // FormulaType: ". "greater" is not a rule name.
    const Case cases[] = {
        {R"({"signature": "123"})", "signature: expected integer"},
        {R"({"signature": 1.0})", "signature: expected integer, found real number"},
        {R"({"name": 5})", "name: expected text"},
        {R"({"actualValues": {}})", "actualValues: expected list"},
        {R"({"actualValues": [3]})", "actualValues[0]: expected object"},
        {R"({"actualValues": [{"accessUnitList": [{"uid": 7}]}]})", "actualValues[0].accessUnitList[0].uid"},
        {R"({"paramSettings": [{"name": "g", "accessLevel": 1.5}]})", "paramSettings[0].accessLevel"},
        {R"({"paramSettings": [{"params": [{"id": "x", "isDisabled": true}]}]})",
         "paramSettings[0].params[0].isDisabled: expected object"},
        {R"({"expertSettings": [{"feature": [{"name": "x", "isVisible": {"name": "no formula"}}]}]})",
         "expertSettings[0].feature[0].isVisible.formula.rule: Invalid FormulaType: "},
        {R"({"rawValues": [{"isVisible": {"formula": {"rule": "greater"}}}]})", "Invalid FormulaType: greater"},
        {R"({"displayValues": [{"isVisible": {"formula": {"rule": "equal"}, "invert": "yes"}}]})",
         "displayValues[0].isVisible.invert: expected boolean"},
    };
    // Each text must throw: if fromJson returns, ADD_FAILURE records it; otherwise the message
    // must contain the expected path, so the error shows where in the tree parsing stopped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            SensorConfiguration::fromJson(j(c.json));
            ADD_FAILURE() << "parsed";
        } catch (const Exception &e) {
            EXPECT_NE(s(e.message()).find(c.path), std::string::npos) << s(e.message());
        }
    }
}

// "params" and "feature" are optional lists, so a missing key (nullopt) stays distinct from an
// empty list; "accessUnitList" on a value is not optional and a missing one becomes empty.
TEST(SensorConfigurationRecord, AbsentListsDifferFromEmptyOnes)
{
    const SensorConfiguration c = SensorConfiguration::fromJson(j(R"({
        "paramSettings": [{"name": "a"}, {"name": "b", "params": []}, {"name": "c", "feature": [{"name": "GasSetView"}]}],
        "actualValues": [{"name": "Flow"}],
        "deviceInfos": [{"name": "Serial", "id": "IdSerial", "isVisible": {"formula": {"rule": "nonsense"}}}]
    })"));
    ASSERT_EQ(c.paramSettings.size(), 3);
    EXPECT_FALSE(c.paramSettings[0].params.has_value());
    EXPECT_FALSE(c.paramSettings[0].feature.has_value());
    // Entry "b" wrote "params": [], so it is present but empty, unlike entry "a".
    ASSERT_TRUE(c.paramSettings[1].params.has_value());
    EXPECT_TRUE(c.paramSettings[1].params->isEmpty());
    EXPECT_EQ(s(c.paramSettings[2].feature->first().name), "GasSetView");
    // "Flow" has no accessUnitList key, yet the list exists and is empty rather than absent.
    EXPECT_TRUE(c.actualValues[0].accessUnitList.isEmpty());
    // Device information never reads its rule, so even a broken one is ignored.
    EXPECT_FALSE(c.deviceInfos[0].isVisible.has_value());
    // The JSON key "id" is read into what sParaId returns.
    EXPECT_EQ(s(c.deviceInfos[0].sParaId()), "IdSerial");
}

// The file is compared as dumped text, so toJson must write the same values and nulls as the
// input, including explicit nulls for "feature", "accessLevel" and "params".
TEST(SensorConfigurationRecord, ToJsonGivesTheSameFileBack)
{
    // Built compactly from pieces so kRule can be spliced into two places; the text must be valid
    // JSON after concatenation.
    const std::string text = std::string(R"({"signature":33333334,"name":"RQ336/340","deviceFamily":"RQ",)")
        + R"("bootloader":"b","paradef":"p.json","unitdef":"u.json","errdef":"e.json",)"
        + R"("sensorInterface":[{"type":"Modbus","definition":"m.json"}],)"
        + R"("displayValues":[],"deviceInfos":[{"name":"Serial","id":"IdSerial","format":"D8"}],)"
        + R"("actualValues":[{"name":"Flow","format":"N2","accessUnitIndex":"IdUnitFlow","accessUnitList":[{"uid":"IdFlowM3h","unit":"m³/h"}],"isVisible":)"
        + kRule + R"(}],"rawValues":[],)"
        + R"("paramSettings":[{"name":"General","accessLevel":2,"params":[{"name":"Loc","id":"IdLocation","format":"","isDisabled":)"
        + kRule + R"(}],"feature":null}],)"
        + R"("outputSettings":[{"name":"Analog","accessLevel":null,"params":null,"feature":[{"description":"d","name":"AnaOut001","id":"a"}]}],)"
        + R"("interfaceSettings":[],"expertSettings":[],"settingsFactory":[],"calibrFactory":[],"interfaceFactory":[],"specialFactory":[]})";
    const Json in = Json::parse(text);
    const SensorConfiguration c = SensorConfiguration::fromJson(in);
    // Rules come back with their "invert" key; everything else is as written.
    Json expected = in;
    expected["actualValues"][0]["isVisible"]["invert"] = false;
    expected["paramSettings"][0]["params"][0]["isDisabled"]["invert"] = false;
    EXPECT_EQ(c.toJson().dump(), expected.dump());
    // Reading toJson's output again gives an equal configuration, so fromJson and toJson are
    // inverses for this file.
    EXPECT_EQ(SensorConfiguration::fromJson(c.toJson()), c);
}

// validate runs after parsing and checks what types alone cannot: each value needs at least one
// unit variant.
TEST(SensorConfigurationRecord, ValidateRejectsValuesWithoutUnitVariants)
{
    const SensorConfiguration ok = SensorConfiguration::fromJson(
        j(R"({"actualValues": [{"name": "Flow", "accessUnitList": [{"uid": "IdFlowM3h", "unit": "m³/h"}]}]})"));
    EXPECT_NO_THROW(ok.validate());
    const SensorConfiguration bad = SensorConfiguration::fromJson(
        j(R"({"actualValues": [{"name": "Flow", "accessUnitList": [{"uid": "a"}]}], "rawValues": [{"name": "Raw"}]})"));
    try {
        bad.validate();
        ADD_FAILURE() << "accepted";
    } catch (const DefinitionError &e) {
        EXPECT_NE(s(e.message()).find("rawValues[0] (\"Raw\"): accessUnitList is empty"), std::string::npos)
            << s(e.message());
    }
}

// One parameter record with numbers, an optional unit and a dependency rule, read and written
// back.
TEST(ParameterRecord, TypesDefaultsAndFailures)
{
    const Parameter p = Parameter::fromJson(j(R"({"sId": "IdAvTime", "sDatatype": "uint16", "dfMin": 0, "dfMax": 1440,
        "iLen": 16, "sAccess": "rw", "unit": {"fixed": "min"}, "dependOn": )" + std::string(kRule) + "}"));
    // dfMin is written as the integer 0 but stored as a double; numeric limits accept integers
    // even though integer fields reject reals.
    ASSERT_TRUE(p.dfMin.has_value());
    EXPECT_DOUBLE_EQ(*p.dfMin, 0.0);
    EXPECT_FALSE(p.dfStep.has_value());
    EXPECT_EQ(p.iLen, 16);
    EXPECT_FALSE(p.options.has_value());
    EXPECT_EQ(s(*p.unit->fixed), "min");
    EXPECT_FALSE(p.unit->reference.has_value());
    // sAccess "rw" is what makes isWritable true here.
    EXPECT_TRUE(p.isWritable());
    EXPECT_EQ(p.dependOn->formula.rule, FormulaType::bitmask);

    // Every key written, absent ones as null, in the order of the record.
    const Json back = p.toJson();
    // Keys are collected in iteration order to check that toJson writes them in the record's
    // order.
    std::vector<std::string> keys;
    for (auto it = back.begin(); it != back.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"sId", "sDatatype", "dfMin", "dfMax", "dfStep", "dfResolution", "iLen",
                                              "sAccess", "options", "unit", "dependOn"}));
    EXPECT_TRUE(back["dfStep"].is_null());
    // Nulls written for absent fields read back as absent, so the parameter survives the round
    // trip.
    EXPECT_EQ(Parameter::fromJson(back), p);

    // One record per line: a real iLen, a missing or null sAccess, a missing sId, dfMin as text,
    // an option value of 1.5, an option without a label, a numeric fixed unit, and a rule with a
    // numeric value and no name or parameter. Each must throw.
    const char *failing[] = {
        R"({"sId": "a", "sDatatype": "uint16", "sAccess": "r", "iLen": 16.0})",
        R"({"sId": "a", "sDatatype": "uint16"})",
        R"({"sId": "a", "sDatatype": "uint16", "sAccess": null})",
        R"({"sDatatype": "uint16", "sAccess": "r"})",
        R"({"sId": "a", "sDatatype": "uint16", "sAccess": "r", "dfMin": "0"})",
        R"({"sId": "a", "sDatatype": "enum", "sAccess": "r", "options": [{"label": "x", "value": 1.5}]})",
        R"({"sId": "a", "sDatatype": "enum", "sAccess": "r", "options": [{"value": 1}]})",
        R"({"sId": "a", "sDatatype": "float", "sAccess": "r", "unit": {"fixed": 14}})",
        R"({"sId": "a", "sDatatype": "float", "sAccess": "r", "dependOn": {"formula": {"rule": "static", "value": 3}}})",
    };
    for (const char *text : failing)
        EXPECT_THROW(Parameter::fromJson(j(text)), Exception) << text;

    // An empty "Parameters" list is accepted, but the header texts are required: dropping
    // "Description" throws JsonTypeError.
    const ParaConfig empty = ParaConfig::fromJson(j(R"({"Version": "1", "Date": "d", "Description": "x", "Parameters": []})"));
    EXPECT_TRUE(empty.parameters.isEmpty());
    EXPECT_THROW(ParaConfig::fromJson(j(R"({"Version": "1", "Date": "d", "Parameters": []})")), JsonTypeError);
}

// Data type labels match exactly and are case-sensitive, so "boolean" and "UINT16" give no value
// rather than a near match.
TEST(EnumerationLabels, LookupByLabel)
{
    EXPECT_EQ(paraDataTypeFromLabel(QStringLiteral("bool")), ParaDataType::boolean);
    EXPECT_EQ(paraDataTypeFromLabel(QStringLiteral("enum")), ParaDataType::enm);
    EXPECT_FALSE(paraDataTypeFromLabel(QStringLiteral("boolean")).has_value());
    EXPECT_FALSE(paraDataTypeFromLabel(QStringLiteral("UINT16")).has_value());
    EXPECT_EQ(modbusDataTypeFromLabel(QStringLiteral("uint32float")), ModbusDataType::uint32float);
    EXPECT_FALSE(modbusDataTypeFromLabel(QStringLiteral("boolean")).has_value());

    // Formula rule names, unlike data type labels, are read without regard to case.
    EXPECT_EQ(formulaTypeFromString(QStringLiteral("DeviceType")), FormulaType::deviceType);
    EXPECT_EQ(formulaTypeFromString(QStringLiteral("devicetype")), FormulaType::deviceType);
    EXPECT_EQ(formulaTypeFromString(QStringLiteral("BITMASK")), FormulaType::bitmask);
    // An unknown rule name throws ArgumentError rather than giving an empty optional, and the
    // message repeats the name as written.
    try {
        formulaTypeFromString(QStringLiteral("Greater"));
        ADD_FAILURE();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(s(e.message()), "Invalid FormulaType: Greater");
    }
    // The written rule name reads back.
    for (FormulaType t : {FormulaType::bigger, FormulaType::static_, FormulaType::deviceType})
        EXPECT_EQ(formulaTypeFromString(formulaTypeName(t)), t);

    // Feature labels differ from the enumerator names ("GasSetView" gives featureSelectGas001).
    EXPECT_EQ(featureIdFromLabel(QStringLiteral("GasSetView")), FeatureIdEnum::featureSelectGas001);
    EXPECT_EQ(featureIdFromLabel(QStringLiteral("AvgValuesSetView")), FeatureIdEnum::featureAverageValues001);
    EXPECT_EQ(featureIdFromLabel(QStringLiteral("FacDeltaPressLifetimeValuesView001")),
              FeatureIdEnum::featureFacDeltaPressLifetimeValuesView001);
    // An enumerator name used as a label gives undef, not an exception.
    EXPECT_EQ(featureIdFromLabel(QStringLiteral("featureAnaOut001")), FeatureIdEnum::undef);
    EXPECT_EQ(allFeatureIds().size(), 37u);
    // toString prefixes the enum type name, unlike label, which gives the display text, and value,
    // which gives the number.
    EXPECT_EQ(s(toString(FeatureIdEnum::featureAnaOut001)), "FeatureIdEnum.featureAnaOut001");

    EXPECT_EQ(s(label(AnalogChannelErrorEnum::out22mA)), "22 mA is outputed");
    EXPECT_EQ(value(PulsAlamModeEnum::alarm), 2);
    EXPECT_EQ(s(label(PulsPolarityEnum::neg)), "neg.");
    EXPECT_EQ(s(toString(AlarmLimitEnum::over)), "AlarmLimitEnum.over");
    EXPECT_EQ(s(paraIdName(ParaId::IdLocation)), "IdLocation");
    // Pins the numeric value of this ParaId enumerator.
    EXPECT_EQ(static_cast<int>(ParaId::IdLocation), 9);
}

TEST(OtherDefinitionRecords, RegisterMapUnitsBootloaderBranding)
{
    // Register map: "type" is required, "address" defaults to 0.
    const ModbusRegisterConfig r = ModbusRegisterConfig::fromJson(j(R"({"id": "IdX", "type": 3})"));
    // "len" is also optional and defaults to 0.
    EXPECT_EQ(r.address, 0);
    EXPECT_EQ(r.len, 0);
    // A missing "type" throws, as does "type" given as text.
    EXPECT_THROW(ModbusRegisterConfig::fromJson(j(R"({"id": "IdX", "address": 5})")), JsonTypeError);
    EXPECT_THROW(ModbusRegisterConfig::fromJson(j(R"({"id": "IdX", "type": "3"})")), JsonTypeError);
    // The register list key is "Modbus Registers" with a space; the spelling without one is
    // rejected below.
    const ModbusConfig map = ModbusConfig::fromJson(j(R"({"Version": "1", "Date": "d", "Description": "m",
        "Modbus Registers": [{"id": "IdA", "address": 1000, "type": 3, "datatyp": "float", "len": 2, "description": "a"}]})"));
    EXPECT_EQ(ModbusConfig::fromJson(map.toJson()), map);
    EXPECT_THROW(ModbusConfig::fromJson(j(R"({"Version": "1", "Date": "d", "Description": "m", "ModbusRegisters": []})")),
                 JsonTypeError);
    // The built-in common register map is looked up by parameter id.
    EXPECT_EQ(modbus_common::modbusRegisterMap().value(QStringLiteral("IdWordOrder")).address, 2004);
    EXPECT_EQ(modbus_common::modbusRegisterMap().value(QStringLiteral("IdCodesig")).len, 2);

    // Unit definition: every list is required, every element a text.
    const char *units = R"({"units": [{"id": "m3_h", "unit": "m³/h", "value": 14}], "lengthUnitIds": [], "flowUnitIds": ["m3_h"],
        "consumptionUnitIds": [], "tempUnitIds": [], "pressUnitIds": [], "velUnitIds": [], "dpUnitIds": [],
        "absHumUnitIds": [], "relHumUnitIds": [], "vapRathUnitIds": [], "alarmUnitIds": [], "pulsUnitIds": [],
        "humidityUnitIds": []})";
    const UnitConfig u = UnitConfig::fromJson(j(units));
    // findByLabel searches by the unit text, not by the id.
    EXPECT_EQ(u.findByLabel(QStringLiteral("m³/h"))->value, 14);
    EXPECT_EQ(UnitConfig::fromJson(u.toJson()), u);
    // Only "humidityUnitIds" is removed here; its absence alone must fail the whole definition.
    Json noHumidity = j(units);
    noHumidity.erase("humidityUnitIds");
    EXPECT_THROW(UnitConfig::fromJson(noHumidity), JsonTypeError);
    // A number in an id list throws even though the list itself is present.
    Json numberInList = j(units);
    numberInList["tempUnitIds"] = Json::array({1});
    EXPECT_THROW(UnitConfig::fromJson(numberInList), JsonTypeError);

    // Boot loader: the type by its exact name, undef otherwise.
    const char *btldr = R"({"bootloader": {"name": "Bootloader04", "baudrate": 115200, "wordOrder": "CDAB",
        "pageSize": {"value": 2048, "unit": "bytes"}, "startPage": 4, "headerOffset": {"value": 512, "unit": "bytes"}},
        "externalFlash": {"blockSize": {"value": 4096, "unit": "bytes"}}})";
    const BtldrDescription b = BtldrDescription::fromJson(j(btldr));
    EXPECT_EQ(b.type, BtldrTypeEnum::Bootloader04);
    EXPECT_EQ(b.blockSize.value, 4096);
    EXPECT_EQ(BtldrDescription::fromJson(b.toJson()), b);
    // The bootloader type name is matched case-sensitively; an unknown spelling gives undef
    // instead of throwing.
    Json lower = j(btldr);
    lower["bootloader"]["name"] = "bootloader04";
    EXPECT_EQ(BtldrDescription::fromJson(lower).type, BtldrTypeEnum::undef);
    // "externalFlash" is required, and its absence throws JsonTypeError.
    Json noFlash = j(btldr);
    noFlash.erase("externalFlash");
    EXPECT_THROW(BtldrDescription::fromJson(noFlash), JsonTypeError);
    // A default-constructed description supplies the fallback values: undef type, word order
    // "ABCD", header offset in bytes.
    const BtldrDescription failureDefault;
    EXPECT_EQ(failureDefault.type, BtldrTypeEnum::undef);
    EXPECT_EQ(s(failureDefault.wordOrder), "ABCD");
    EXPECT_EQ(s(failureDefault.headerOffset.unit), "bytes");

    // Branding: thirteen required texts and the sensor list.
    Json brand = BrandConfig::defaultBrand().toJson();
    // The second sensor is an empty object, so its signature falls back to 0 instead of failing.
    brand["supportedSensors"] = Json::array({Json::object({{"signature", 11111114}}), Json::object()});
    const BrandConfig parsed = BrandConfig::fromJson(brand);
    EXPECT_TRUE(parsed.supports(11111114));
    EXPECT_EQ(parsed.supportedSensors[1].signature, 0);
    EXPECT_EQ(s(parsed.mail), "default");
    // Both a required text and the sensor list must be present; removing either throws.
    for (const char *key : {"mail", "supportedSensors"}) {
        Json missing = brand;
        missing.erase(key);
        EXPECT_THROW(BrandConfig::fromJson(missing), JsonTypeError) << key;
    }
}
