/*
 * Converts parameter definition files between JSON and plain structs, and evaluates the rules that
 * show, hide or lock parameters. ParaConfig::fromJson walks "Parameters" through
 * Parameter::fromJson, which in turn reads EnumOption, UnitOption and DependingOn objects. Each
 * nested read passes a failure on with its key or the parameter's sId as context, so a message
 * points at the broken spot in the file. Every toJson writes its keys back, with JSON null for
 * absent optional values. Formula::getResult tests a value read from the sensor against the rule's
 * comparison text, and handles only the "uint32" and "string" value types.
 */
#include "sensor_config/parameter_config.h"

#include "global_logger/global_logger.h"
#include "qr_utils/enum_label.h"
#include "qr_utils/variant_utils.h"

#include <array>

using namespace json_read;

namespace {

// Each enumerator once, in declaration order. allParaDataTypes returns this list and
// paraDataTypeFromLabel searches it, so a new enumerator must be added here as well as in
// paraDataTypeLabel.
constexpr std::array kParaDataTypes = {
    ParaDataType::int16, ParaDataType::uint16, ParaDataType::int32, ParaDataType::uint32,
    ParaDataType::float_, ParaDataType::double_, ParaDataType::boolean, ParaDataType::string,
    ParaDataType::enm, ParaDataType::vers, ParaDataType::dt, ParaDataType::rt,
};

// These are the only candidates formulaTypeFromString tries, so a FormulaType left out here can
// never be read from a file.
constexpr std::array kFormulaTypes = {
    FormulaType::bigger, FormulaType::smaller, FormulaType::equal,
    FormulaType::bitmask, FormulaType::static_, FormulaType::deviceType,
};

// Decimal with an optional sign, or hexadecimal after "0x" (also behind a sign).
std::optional<qint64> parseRuleInteger(const QString &text)
{
    // Surrounding whitespace is dropped, so " 0x20 " parses as 32.
    QString t = text.trimmed();
    bool negative = false;
    // Only one leading sign is taken off; "-0x20" continues as "0x20" with negative set.
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    // A lone sign, or a second sign as in "--5", is rejected here rather than passed on to
    // toLongLong.
    if (t.isEmpty() || t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    qint64 n = 0;
    // The prefix is accepted in either case, so "0X1F" and "0x1f" both give 31.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty())
            return std::nullopt;
        n = digits.toLongLong(&ok, 16);
    } else {
        // QChar::isDigit also accepts digits from other scripts, so the code-point test keeps
        // decimal text to 0-9. Embedded spaces are rejected as well.
        for (const QChar c : t) {
            if (!c.isDigit() || c.unicode() > 127)
                return std::nullopt;
        }
        n = t.toLongLong(&ok, 10);
    }
    // Text that does not fit in qint64 makes toLongLong fail, which gives none instead of a
    // clipped number.
    if (!ok)
        return std::nullopt;
    // Example: "-0x20" has the digits "20", which parse as 32 and come back as -32.
    return negative ? -n : n;
}

// Formats a value for warnings as its type name and text, e.g. "int 5". Byte arrays are shown as
// space-separated hex pairs instead.
QString valueText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("bytes ") + QString::fromLatin1(v.toByteArray().toHex(' '));
    return QString::fromLatin1(v.typeName() ? v.typeName() : "?") + QLatin1Char(' ') + v.toString();
}

// An absent number becomes JSON null, so toJson still writes the key.
Json optionalNumber(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

} // namespace

std::span<const ParaDataType> allParaDataTypes()
{
    return kParaDataTypes;
}

QString paraDataTypeLabel(ParaDataType type)
{
    switch (type) {
    case ParaDataType::int16: return QStringLiteral("int16");
    case ParaDataType::uint16: return QStringLiteral("uint16");
    case ParaDataType::int32: return QStringLiteral("int32");
    case ParaDataType::uint32: return QStringLiteral("uint32");
    case ParaDataType::float_: return QStringLiteral("float");
    case ParaDataType::double_: return QStringLiteral("double");
    case ParaDataType::boolean: return QStringLiteral("bool");
    case ParaDataType::string: return QStringLiteral("string");
    case ParaDataType::enm: return QStringLiteral("enum");
    case ParaDataType::vers: return QStringLiteral("version");
    case ParaDataType::dt: return QStringLiteral("datetime");
    case ParaDataType::rt: return QStringLiteral("runtime");
    }
    // Reached only for an integer cast to ParaDataType outside the enumerators; it yields an empty
    // label that no file label matches.
    return {};
}

std::optional<ParaDataType> paraDataTypeFromLabel(const QString &label)
{
    return enumFromLabel(allParaDataTypes(), label, paraDataTypeLabel);
}

QString formulaTypeName(FormulaType type)
{
    switch (type) {
    case FormulaType::bigger: return QStringLiteral("bigger");
    case FormulaType::smaller: return QStringLiteral("smaller");
    case FormulaType::equal: return QStringLiteral("equal");
    case FormulaType::bitmask: return QStringLiteral("bitmask");
    case FormulaType::static_: return QStringLiteral("static");
    case FormulaType::deviceType: return QStringLiteral("deviceType");
    }
    return {};
}

// Both sides are lowercased, so "DeviceType" and "devicetype" both give deviceType.
FormulaType formulaTypeFromString(const QString &text)
{
    const QString lower = text.toLower();
    for (FormulaType t : kFormulaTypes) {
        if (formulaTypeName(t).toLower() == lower)
            return t;
    }
    // Empty text, for example from a missing "rule", matches no name and throws as well.
    throw ArgumentError(QStringLiteral("Invalid FormulaType: ") + text);
}

// ---- Formula ----------------------------------------------------------------------

Formula Formula::fromJson(const Json &object)
{
    Formula f;
    const QString rule = optText(object, "rule");
    try {
        // Only the rule text is validated while reading. parameter, value and valueType stay plain
        // text until getResult interprets them.
        f.rule = formulaTypeFromString(rule);
    } catch (const ArgumentError &e) {
        // Prefixes the key, so the message reads e.g. "rule: Invalid FormulaType: more".
        throw ArgumentError(QStringLiteral("rule: ") + e.message());
    }
    f.parameter = optText(object, "parameter");
    f.value = optText(object, "value");
    f.valueType = optText(object, "valueType");
    return f;
}

Json Formula::toJson() const
{
    Json o = Json::object();
    // The canonical name is written, so a rule read as "DeviceType" is written back as
    // "deviceType".
    o["rule"] = text(formulaTypeName(rule));
    o["parameter"] = text(parameter);
    o["value"] = text(value);
    o["valueType"] = text(valueType);
    return o;
}

bool Formula::getResult(const QVariant &v) const
{
    // An unknown valueType label gives none here and ends in the unsupported-type branch below.
    const std::optional<ParaDataType> type = paraDataTypeFromLabel(valueType);
    // A missing sensor value (invalid or null QVariant) is false without any log, before the type
    // is even looked at.
    if (!v.isValid() || v.isNull())
        return false;

    // Logs which parameter's rule could not be read and why, then yields false, so each caller can
    // return through it directly.
    const auto unreadable = [&](const QString &why) {
        GlobalLogger::warn(QStringLiteral("Function getResult: rule on parameter %1 evaluates to false: %2")
                               .arg(parameter, why));
        return false;
    };

    // Past the type branch, exactly one of intValue and textValue is set, and intCompare is set
    // whenever intValue is.
    std::optional<qint64> intValue;
    std::optional<qint64> intCompare;
    std::optional<QString> textValue;
    if (type == ParaDataType::uint32) {
        if (!isIntegerVariant(v))
            return unreadable(QStringLiteral("value %1 is no integer").arg(valueText(v)));
        intValue = v.toLongLong();
        // The comparison text may be decimal or hex, e.g. "0x20" gives 32.
        intCompare = parseRuleInteger(value);
        if (!intCompare)
            return unreadable(QStringLiteral("comparison value \"%1\" is no integer").arg(value));
    } else if (type == ParaDataType::string) {
        if (!isTextVariant(v))
            return unreadable(QStringLiteral("value %1 is no text").arg(valueText(v)));
        textValue = v.toString();
    } else {
        // Every other value type, including the other integer types and "enum", is logged as an
        // error rather than a warning and reads as false.
        GlobalLogger::error(QStringLiteral("Function getResult do not support datatyp ") + valueType);
        return false;
    }

    switch (rule) {
    case FormulaType::bigger:
        // bigger, smaller and bitmask compare only integers; in a "string" rule intValue is empty
        // and they return false.
        return intValue && *intValue > *intCompare;
    case FormulaType::smaller:
        return intValue && *intValue < *intCompare;
    case FormulaType::equal:
    case FormulaType::deviceType:
        // In a "string" rule the text comparison is exact and case-sensitive, so "RQ" and "rq" do
        // not match.
        return intValue ? *intValue == *intCompare : *textValue == value;
    case FormulaType::bitmask:
        // True only when every bit of the mask is set. With mask "0x24", value 0x36 gives 0x36 &
        // 0x24 = 0x24 (true), while 0x32 gives 0x20 (false).
        return intValue && (*intValue & *intCompare) == *intCompare;
    case FormulaType::static_:
        // A static rule cannot be evaluated against a value and always reads as false.
        GlobalLogger::error(QStringLiteral("Function getResult do not support FormulaType ") + formulaTypeName(rule));
        return false;
    }
    return false;
}

// ---- DependingOn ------------------------------------------------------------------

DependingOn DependingOn::fromJson(const Json &object)
{
    DependingOn d;
    d.name = optText(object, "name");
    // A missing "formula" is treated as an empty object, so the rule still goes through
    // Formula::fromJson and its failure is reported under "formula".
    static const Json emptyObject = Json::object();
    const Json *formula = &emptyObject;
    if (!isMissing(object, "formula"))
        formula = &reqObject(object, "formula");
    try {
        d.formula = Formula::fromJson(*formula);
    } catch (...) {
        rethrowWithContext(QStringLiteral("formula"));
    }
    // A missing "invert" means the formula's result is used as it is.
    d.invert = optBool(object, "invert", false);
    return d;
}

Json DependingOn::toJson() const
{
    Json o = Json::object();
    o["name"] = text(name);
    o["formula"] = formula.toJson();
    o["invert"] = invert;
    return o;
}

std::optional<DependingOn> optDependingOn(const Json &object, const char *key)
{
    if (isMissing(object, key))
        return std::nullopt;
    // A present key whose value is not an object fails here, before the rule itself is read.
    const Json &rule = reqObject(object, key);
    try {
        return DependingOn::fromJson(rule);
    } catch (...) {
        // The context is the key itself, e.g. "isVisible", so the message names which rule of the
        // entry is broken.
        rethrowWithContext(QString::fromUtf8(key));
    }
}

// ---- EnumOption, UnitOption --------------------------------------------------------

EnumOption EnumOption::fromJson(const Json &object)
{
    EnumOption o;
    // Unlike most fields, both keys are required, so an option without a label or value fails the
    // whole parameter.
    o.label = reqText(object, "label");
    o.value = reqInt(object, "value");
    return o;
}

Json EnumOption::toJson() const
{
    Json o = Json::object();
    o["label"] = text(label);
    o["value"] = value;
    return o;
}

UnitOption UnitOption::fromJson(const Json &object)
{
    UnitOption u;
    // The isMissing checks keep an absent key as none rather than empty text, so toJson writes it
    // back as null.
    if (!isMissing(object, "fixed"))
        u.fixed = optText(object, "fixed");
    if (!isMissing(object, "reference"))
        u.reference = optText(object, "reference");
    return u;
}

Json UnitOption::toJson() const
{
    Json o = Json::object();
    // Both keys are always written, and an absent side becomes null.
    o["fixed"] = fixed ? text(*fixed) : Json(nullptr);
    o["reference"] = reference ? text(*reference) : Json(nullptr);
    return o;
}

// ---- Parameter, ParaConfig ---------------------------------------------------------

Parameter Parameter::fromJson(const Json &object)
{
    Parameter p;
    // sId is read outside the try, so every later error can name the sId in its context. A missing
    // sId itself fails without that suffix.
    p.sId = reqText(object, "sId");
    try {
        p.sDatatype = reqText(object, "sDatatype");
        p.dfMin = optNumber(object, "dfMin");
        p.dfMax = optNumber(object, "dfMax");
        p.dfStep = optNumber(object, "dfStep");
        p.dfResolution = optNumber(object, "dfResolution");
        p.iLen = optInt(object, "iLen");
        p.sAccess = reqText(object, "sAccess");
        // Without an "options" array, options stays none, which is distinct from an empty list.
        if (const Json *options = optArray(object, "options"))
            p.options = parseObjectList<EnumOption>(*options, "options", &EnumOption::fromJson);
        // A "unit" value that is not an object fails in reqObject, and errors inside it are tagged
        // "unit".
        if (!isMissing(object, "unit")) {
            const Json &unit = reqObject(object, "unit");
            try {
                p.unit = UnitOption::fromJson(unit);
            } catch (...) {
                rethrowWithContext(QStringLiteral("unit"));
            }
        }
        p.dependOn = optDependingOn(object, "dependOn");
    } catch (...) {
        // Name the parameter in the message: "Parameters[12]" alone is hard to find in a file.
        rethrowWithContext(QStringLiteral("(sId %1)").arg(p.sId));
    }
    return p;
}

// Every key is written, with null for each absent value, so the output always has the same keys.
Json Parameter::toJson() const
{
    Json o = Json::object();
    o["sId"] = text(sId);
    o["sDatatype"] = text(sDatatype);
    o["dfMin"] = optionalNumber(dfMin);
    o["dfMax"] = optionalNumber(dfMax);
    o["dfStep"] = optionalNumber(dfStep);
    o["dfResolution"] = optionalNumber(dfResolution);
    o["iLen"] = iLen ? Json(*iLen) : Json(nullptr);
    o["sAccess"] = text(sAccess);
    // An absent list is written as null and an empty one as [], so the difference survives a write
    // and reread.
    if (options) {
        Json list = Json::array();
        for (const EnumOption &e : *options)
            list.push_back(e.toJson());
        o["options"] = list;
    } else {
        o["options"] = nullptr;
    }
    o["unit"] = unit ? unit->toJson() : Json(nullptr);
    o["dependOn"] = dependOn ? dependOn->toJson() : Json(nullptr);
    return o;
}

ParaConfig ParaConfig::fromJson(const Json &object)
{
    ParaConfig c;
    // The header keys are capitalized and all required, unlike the per-parameter keys.
    c.version = reqText(object, "Version");
    c.date = reqText(object, "Date");
    c.description = reqText(object, "Description");
    // The list name is passed on so element errors can carry a context such as "Parameters[12]".
    c.parameters = parseObjectList<Parameter>(reqArray(object, "Parameters"), "Parameters", &Parameter::fromJson);
    return c;
}

Json ParaConfig::toJson() const
{
    Json o = Json::object();
    o["Version"] = text(version);
    o["Date"] = text(date);
    o["Description"] = text(description);
    Json list = Json::array();
    for (const Parameter &p : parameters)
        list.push_back(p.toJson());
    o["Parameters"] = list;
    return o;
}

std::optional<Parameter> ParaConfig::find(const QString &sId) const
{
    // A linear scan that returns a copy of the first match; a later parameter with the same sId is
    // never returned.
    for (const Parameter &p : parameters) {
        if (p.sId == sId)
            return p;
    }
    return std::nullopt;
}
