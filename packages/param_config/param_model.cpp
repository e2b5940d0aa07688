/*
 * Builds one group entry's record from its group entry and parameter definition, and answers what
 * the screen needs from it: editability, the unit choices, and the value, limits and text
 * converted into the selected unit. The stored value and limits always stay in the sensor's unit
 * (`loadedUnit`); conversion runs only on the way to the screen and back, through
 * convertUnitValue, with the difference flag for offsets and hysteresis. Free functions compare
 * values across number kinds, cut text to a UTF-8 byte budget and wrap a value in a QVariant.
 */
#include "param_config/param_model.h"

#include "qr_utils/format_utils.h"
#include "units/units.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Reads either numeric alternative as a double and gives none for text and for none, so callers
// fall back to text handling.
std::optional<double> number(const std::optional<ParaValue> &value)
{
    if (!value)
        return std::nullopt;
    if (const auto *real = std::get_if<double>(&*value))
        return *real;
    if (const auto *integer = std::get_if<qint64>(&*value))
        return double(*integer);
    return std::nullopt;
}

} // namespace

ParamModel ParamModel::from(const ConfigPara &entry, const Parameter &parameter, std::optional<ParamOption> unit,
                            std::optional<ParaValue> value, bool enabled, std::optional<QList<ParamOption>> unitOptions)
{
    ParamModel model;
    model.id = entry.sParaId();
    model.name = entry.name;
    model.format = entry.format;
    model.min = parameter.dfMin;
    model.max = parameter.dfMax;
    model.iLen = parameter.iLen;
    // A data type label the enum does not know makes the entry a string.
    model.dataType = paraDataTypeFromLabel(parameter.sDatatype).value_or(ParaDataType::string);
    for (const EnumOption &option : parameter.options.value_or(QList<EnumOption>{}))
        model.options << ParamOption{option.label, option.value};
    model.selectedUnit = unit;
    model.loadedUnit = unit;
    model.unitOptions = unitOptions.value_or(QList<ParamOption>{});
    if (value) {
        if (auto *text = std::get_if<QString>(&*value)) {
            // Static so the pattern is compiled once; it strips the whole trailing run, so "Hall
            // 3\0\0  " becomes "Hall 3" before the value is moved into the model.
            static const QRegularExpression trailing(QStringLiteral("[\\x{0000}\\s]+$"));
            text->remove(trailing);
        }
    }
    model.value = std::move(value);
    model.parameter = parameter;
    model.enabled = enabled && parameter.isWritable();
    model.isVisible = entry.isVisible;
    model.isDisabled = entry.isDisabled;
    return model;
}

std::optional<QString> ParamModel::unitReference() const
{
    return parameter.unit ? parameter.unit->reference : std::nullopt;
}

bool ParamModel::isInteger() const
{
    switch (dataType) {
    case ParaDataType::int16:
    case ParaDataType::uint16:
    case ParaDataType::int32:
    case ParaDataType::uint32:
        return true;
    default:
        return false;
    }
}

bool ParamModel::isNumeric() const
{
    return isInteger() || dataType == ParaDataType::float_ || dataType == ParaDataType::double_;
}

bool ParamModel::isEditable() const
{
    if (!parameter.isWritable())
        return false;
    return isNumeric() || dataType == ParaDataType::string || dataType == ParaDataType::enm;
}

bool ParamModel::isDifference() const
{
    return id.contains(QLatin1String("Offset"), Qt::CaseInsensitive) ||
           id.contains(QLatin1String("Hyst"), Qt::CaseInsensitive);
}

QList<ParamOption> ParamModel::offeredUnits() const
{
    // Without a loaded unit, or with one the options do not know, the result is empty.
    if (!loadedUnit || unitUnknown)
        return loadedUnit && !unitUnknown ? QList<ParamOption>{*loadedUnit} : QList<ParamOption>{};
    QList<ParamOption> offered;
    for (const ParamOption &option : unitOptions) {
        // An option is kept when it is the loaded unit itself or, for numeric entries only, when
        // the unit table converts between the two; text entries offer just their own unit.
        if (option.value == loadedUnit->value || (isNumeric() && canConvertUnit(int(loadedUnit->value), int(option.value))))
            offered << option;
    }
    // Keeps the loaded unit offered even when no option matches it.
    if (offered.isEmpty())
        offered << *loadedUnit;
    return offered;
}

std::optional<ParaValue> ParamModel::shownValue() const
{
    // Passed through unchanged when there is nothing to convert or both units match; text values
    // also pass through, since number() gives none for them.
    if (!value || !selectedUnit || !loadedUnit || selectedUnit->value == loadedUnit->value)
        return value;
    const std::optional<double> n = number(value);
    if (!n)
        return value;
    // Always yields a double: an offset of 0.5 in °C selected as °F gives 0.9, without the 32
    // shift.
    return ParaValue(convertUnitValue(int(loadedUnit->value), int(selectedUnit->value), *n, isDifference()));
}

double ParamModel::toLoadedUnit(double entered) const
{
    if (!selectedUnit || !loadedUnit || selectedUnit->value == loadedUnit->value)
        return entered;
    // The reverse direction of shownValue: an offset of 1.8 entered in °F becomes 1.0 in °C.
    return convertUnitValue(int(selectedUnit->value), int(loadedUnit->value), entered, isDifference());
}

std::optional<double> ParamModel::shownMin() const
{
    if (!min || !selectedUnit || !loadedUnit || selectedUnit->value == loadedUnit->value)
        return min;
    // Limits convert in the same direction as the value, so the editor's range matches what is
    // shown.
    return convertUnitValue(int(loadedUnit->value), int(selectedUnit->value), *min, isDifference());
}

std::optional<double> ParamModel::shownMax() const
{
    if (!max || !selectedUnit || !loadedUnit || selectedUnit->value == loadedUnit->value)
        return max;
    return convertUnitValue(int(loadedUnit->value), int(selectedUnit->value), *max, isDifference());
}

QString ParamModel::shownText() const
{
    const std::optional<ParaValue> shown = shownValue();
    if (!shown)
        return {};
    try {
        if (dataType == ParaDataType::enm) {
            // Enumerated values show their option label.
            if (const auto *integer = std::get_if<qint64>(&*shown))
                return formatEnum(*integer, options);
        }
        if (const auto *real = std::get_if<double>(&*shown)) {
            // An integer shown in another unit keeps its fraction (2.5 m³/min).
            return formatDouble(isInteger() ? QString() : format, *real);
        }
        // Integers use their declared data type for formatting; the entry's format applies only to
        // non-integer kinds.
        if (const auto *integer = std::get_if<qint64>(&*shown))
            return formatInt(*integer, parameter.sDatatype, isInteger() ? QString() : format);
        if (const auto *text = std::get_if<QString>(&*shown))
            return *text;
    } catch (const std::exception &) {
        // A format the definition gives for another kind of number: the plain number.
    }
    // Reached for values no branch handled, and when formatting raised.
    return paraValueText(*shown);
}

bool paramValuesEqual(const std::optional<ParaValue> &a, const std::optional<ParaValue> &b)
{
    if (!a || !b)
        return !a && !b;
    const std::optional<double> x = number(a);
    const std::optional<double> y = number(b);
    if (x && y)
        return *x == *y || std::abs(*x - *y) <= 1e-9 * std::max(std::abs(*x), std::abs(*y));
    return paraValueText(*a) == paraValueText(*b);
}

QString utf8Prefix(const QString &text, qint64 bytes)
{
    qint64 used = 0;
    qsizetype end = 0;
    // Adds whole characters while the running byte total fits: 16 "ä" (two bytes each) plus "x" in
    // 32 bytes keeps the 16 "ä"; "ab" plus an emoji in 5 bytes keeps "ab".
    while (end < text.size()) {
        // One character: a surrogate pair is one character of four UTF-8 bytes.
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qint64 size = text.mid(end, step).toUtf8().size();
        if (used + size > bytes)
            break;
        used += size;
        end += step;
    }
    return text.left(end);
}

QVariant paraVariant(const std::optional<ParaValue> &value)
{
    if (!value)
        return {};
    // Wraps whichever alternative is active, so the QVariant's type follows the value's kind.
    return std::visit([](const auto &v) { return QVariant::fromValue(v); }, *value);
}
