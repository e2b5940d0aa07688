#pragma once

#include "sensor_config/json_read.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>

// The data types of parameters, with the labels the definition files use.
enum class ParaDataType {
    int16,
    uint16,
    int32,
    uint32,
    float_,
    double_,
    boolean,
    string,
    enm,
    vers,
    dt,
    rt,
};

std::span<const ParaDataType> allParaDataTypes();
// "int16", "uint16", "int32", "uint32", "float", "double", "bool", "string", "enum",
// "version", "datetime", "runtime".
QString paraDataTypeLabel(ParaDataType type);
// The first type whose label equals the text exactly; none otherwise ("boolean" is none).
std::optional<ParaDataType> paraDataTypeFromLabel(const QString &label);

// The kinds of rule tests, in file order.
enum class FormulaType {
    bigger,
    smaller,
    equal,
    bitmask,
    static_,
    deviceType,
};

// "bigger", "smaller", "equal", "bitmask", "static", "deviceType".
QString formulaTypeName(FormulaType type);
// Case-insensitive; any other text raises ArgumentError "Invalid FormulaType: <text>".
FormulaType formulaTypeFromString(const QString &text);

// The condition of a rule: tests the current value of one parameter.
struct Formula {
    FormulaType rule = FormulaType::equal;
    QString parameter; // sId of the parameter whose value is tested
    QString value; // comparison value as text ("3", "0x20", "RQ")
    QString valueType; // ParaDataType label; only "uint32" and "string" are evaluated

    static Formula fromJson(const Json &object);
    Json toJson() const;

    // Evaluates the condition against the value read from the sensor (an integer,
    // a text, or an invalid QVariant for no value). `invert` of the rule is not applied.
    // A value that cannot be read as `valueType`, and a comparison text that is no
    // integer in a uint32 rule, give false with a WARNING: a broken rule in a definition
    // file must not take a page down.
    bool getResult(const QVariant &value) const;

    bool operator==(const Formula &) const = default;
};

// A visibility or read-only rule.
struct DependingOn {
    QString name; // descriptive only
    Formula formula;
    bool invert = false;

    static DependingOn fromJson(const Json &object);
    Json toJson() const;

    // getResult of the formula, negated when invert is set: what the pages act on.
    bool evaluate(const QVariant &value) const { return formula.getResult(value) != invert; }

    bool operator==(const DependingOn &) const = default;
};

// One choice of an enumeration parameter.
struct EnumOption {
    QString label;
    qint64 value = 0;

    static EnumOption fromJson(const Json &object);
    Json toJson() const;

    bool operator==(const EnumOption &) const = default;
};

// The unit binding of a parameter: a fixed unit (Unit id, "-" for none) and/or the
// sId of the parameter whose value selects the unit.
struct UnitOption {
    std::optional<QString> fixed;
    std::optional<QString> reference;

    static UnitOption fromJson(const Json &object);
    Json toJson() const;

    bool operator==(const UnitOption &) const = default;
};

// One parameter of a sensor type.
struct Parameter {
    QString sId;
    QString sDatatype;
    std::optional<double> dfMin;
    std::optional<double> dfMax;
    std::optional<double> dfStep;
    std::optional<double> dfResolution;
    std::optional<qint64> iLen;
    QString sAccess; // writable when it contains "w"
    std::optional<QList<EnumOption>> options;
    std::optional<UnitOption> unit;
    std::optional<DependingOn> dependOn;

    static Parameter fromJson(const Json &object);
    Json toJson() const;

    bool isWritable() const { return sAccess.contains(QLatin1Char('w')); }

    bool operator==(const Parameter &) const = default;
};

// The parameter definition file of a sensor type.
struct ParaConfig {
    QString version;
    QString date;
    QString description;
    QList<Parameter> parameters;

    static ParaConfig fromJson(const Json &object);
    Json toJson() const;

    // The first parameter with that sId, or none.
    std::optional<Parameter> find(const QString &sId) const;

    bool operator==(const ParaConfig &) const = default;
};

// Reads an optional rule object under `key` ("isVisible", "dependOn", ...): absent or
// null gives none, another type than an object fails, the rule's own errors propagate.
std::optional<DependingOn> optDependingOn(const Json &object, const char *key);
