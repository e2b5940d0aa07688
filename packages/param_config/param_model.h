#pragma once

// paraVariant: the value as a QVariant of its alternative.
#include "visibility_helper/visibility_helper.h"

#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/unit_config.h"
#include "sensor_interface/para_value.h"

#include "qr_i18n/app_localizations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// A text kept in English with its arguments and put into the UI language each time it is
// shown, so a message already on screen follows a language switch. The arguments are
// filled into "%1", "%2", ... in order; `suffix` is appended untranslated.
class LocalText {
public:
    LocalText() = default;
    explicit LocalText(const char *english, QStringList args = {}, QString suffix = {})
        : m_english(english), m_args(std::move(args)), m_suffix(std::move(suffix))
    {
    }
    bool isEmpty() const { return !m_english; }
    QString text() const
    {
        if (!m_english)
            return {};
        QString shown = L(m_english);
        for (const QString &arg : m_args)
            shown = shown.arg(arg);
        return shown + m_suffix;
    }

private:
    const char *m_english = nullptr;
    QStringList m_args;
    QString m_suffix;
};

// One choice: an option of an enumerated parameter or a unit (label, unit number).
struct ParamOption {
    QString label;
    qint64 value = 0;

    bool operator==(const ParamOption &) const = default;
};

// One entry of a parameter group as loaded from the sensor and edited on screen.
//
// `value` is always in the unit the sensor holds it in (`loadedUnit`); the tile shows
// it converted into `selectedUnit` and converts the user's input back. None means the
// read failed and nothing was entered since: such an entry is never written.
struct ParamModel {
    QString id;
    QString name;
    ParaDataType dataType = ParaDataType::string;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<qint64> iLen;
    QString format;
    QList<ParamOption> options;
    QList<ParamOption> unitOptions;
    std::optional<ParamOption> selectedUnit;
    std::optional<ParamOption> loadedUnit;
    std::optional<ParaValue> value;
    Parameter parameter;
    bool enabled = true;

    // The rules of the group entry, kept so that they can be evaluated again after a
    // save of the parameter they name.
    std::optional<DependingOn> isVisible;
    std::optional<DependingOn> isDisabled;
    // False: the visibility rule hides the entry (it takes no tile).
    bool visible = true;
    // Why the entry is read-only when its disable rule could not be decided.
    LocalText disabledReason;
    // The sensor reports a unit that is not among the unit options: shown as unknown,
    // no conversion offered.
    bool unitUnknown = false;
    // The value read failed (as opposed to a value that was never read: a hidden entry).
    bool readFailed = false;

    // The record of one group entry. `value` text loses trailing NUL characters and
    // white space; `enabled` is false whenever the parameter has no write access.
    static ParamModel from(const ConfigPara &entry, const Parameter &parameter, std::optional<ParamOption> unit,
                           std::optional<ParaValue> value, bool enabled,
                           std::optional<QList<ParamOption>> unitOptions);

    // The sId of the parameter whose value selects the unit, or none.
    std::optional<QString> unitReference() const;
    // Whether the entry has an editor; false for the read-only kinds (version, date,
    // run time and every parameter without write access).
    bool isEditable() const;
    bool isNumeric() const; // float, double and the integer types
    bool isInteger() const; // the integer types
    // An offset or hysteresis: a difference, converted without the zero shift of
    // temperature scales (1.8 °F is 1.0 °C).
    bool isDifference() const;
    // The unit choices the tile offers: the sensor's unit and every option the unit
    // table converts it into. Empty without a known unit.
    QList<ParamOption> offeredUnits() const;
    // The value converted into the selected unit (numbers only), for showing.
    std::optional<ParaValue> shownValue() const;
    // The text of shownValue (formatted per data type and `format`).
    QString shownText() const;
    // Converts a number entered in the selected unit into the sensor's unit.
    double toLoadedUnit(double entered) const;
    // The limits in the selected unit (for the editor's range).
    std::optional<double> shownMin() const;
    std::optional<double> shownMax() const;
};

// Two values are equal when both are numbers and numerically equal (5 equals 5.0; reals
// within a relative 1e-9, so a value converted there and back stays equal); otherwise
// when their texts are equal; none equals only none.
bool paramValuesEqual(const std::optional<ParaValue> &a, const std::optional<ParaValue> &b);

// The longest start of the text whose UTF-8 form fits into `bytes` bytes, never cut
// inside a character.
QString utf8Prefix(const QString &text, qint64 bytes);

// The ordered entries of one group, hidden ones included (they keep their rules).
using ParamGroupModel = QList<ParamModel>;



// The definitions a group works with (the loaded parameter and unit definitions).
struct ParamDefinitions {
    std::shared_ptr<const ParaConfig> para;
    std::shared_ptr<const UnitConfig> units;

    // Those of ConfigManager::instance() (empty ones when none is loaded).
    static ParamDefinitions current();
};
