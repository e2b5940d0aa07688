/*
 * Turns a configured group into parameter models read from the sensor. For each entry,
 * loadParamEntry reads, in order, the visibility rule, the disabled rule, the unit selector and
 * the value, all through the same interface. A hidden entry stops after the first read.
 * ParamDefinitions::current snapshots the config manager's parameter and unit definitions, which
 * are then passed to every step. loadGroupData wraps the models in a DynamicParamViewModel created
 * by std::make_shared, as its shared_from_this requires.
 */
#include "param_config/param_group_loader.h"

#include <algorithm>

#include "param_config/dynamic_param_view_model.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "sensor_config/config_manager.h"

ParamDefinitions ParamDefinitions::current()
{
    ConfigManager &manager = ConfigManager::instance();
    // Falls back to empty configurations when the manager has none loaded.
    return {manager.hasPara() ? manager.para() : std::make_shared<const ParaConfig>(),
            manager.hasUnits() ? manager.units() : std::make_shared<const UnitConfig>()};
}

// Reads the parameter the rule's formula names. An unknown name gives none without touching the
// device.
QCoro::Task<std::optional<ParaValue>> readRuleValue(DependingOn rule, SensorInterfacePtr iface,
                                                    ParamDefinitions definitions)
{
    const std::optional<Parameter> parameter = definitions.para->find(rule.formula.parameter);
    if (!parameter)
        co_return std::nullopt;
    co_return co_await iface->getPara(*parameter);
}

QCoro::Task<std::optional<ParamModel>> loadParamEntry(ConfigPara entry, SensorInterfacePtr iface,
                                                      ParamDefinitions definitions)
{
    // An entry whose parameter is not defined is dropped by the caller.
    const std::optional<Parameter> parameter = definitions.para->find(entry.sParaId());
    if (!parameter)
        co_return std::nullopt;

    if (entry.isVisible) {
        const std::optional<ParaValue> ruleValue = co_await readRuleValue(*entry.isVisible, iface, definitions);
        if (!entry.isVisible->evaluate(paraVariant(ruleValue))) {
            // A hidden entry gets no unit, no value and no read, and is marked disabled.
            ParamModel hidden = ParamModel::from(entry, *parameter, std::nullopt, std::nullopt, false, std::nullopt);
            hidden.visible = false;
            co_return hidden;
        }
    }

    bool enabled = true;
    LocalText disabledReason;
    if (entry.isDisabled) {
        const std::optional<ParaValue> ruleValue = co_await readRuleValue(*entry.isDisabled, iface, definitions);
        if (!ruleValue) {
            // Unknown whether the entry may be changed: read-only, and the tile says why.
            enabled = false;
            disabledReason = LocalText("Read-only: %1 could not be read", {entry.isDisabled->formula.parameter});
        } else {
            // The entry is enabled when the disabled rule evaluates false.
            enabled = !entry.isDisabled->evaluate(paraVariant(ruleValue));
        }
    }

    std::optional<ParamOption> unit;
    std::optional<QList<ParamOption>> unitOptions;
    bool unitUnknown = false;
    if (parameter->unit) {
        const UnitOption &binding = *parameter->unit;
        // A fixed unit of "-" means no unit. A fixed id missing from the unit definitions is shown
        // as itself, with the value 1.
        if (binding.fixed && *binding.fixed != QLatin1String("-")) {
            const std::optional<Unit> known = definitions.units->findById(*binding.fixed);
            unit = known ? ParamOption{known->unit, known->value} : ParamOption{*binding.fixed, 1};
            unitOptions = QList<ParamOption>{*unit};
        }
        // A reference replaces the fixed unit's options with the selector's options. The unit
        // itself changes only if the selector read gives an integer.
        if (binding.reference) {
            const std::optional<Parameter> selector = definitions.para->find(*binding.reference);
            if (selector && selector->options && !selector->options->isEmpty()) {
                QList<ParamOption> choices;
                for (const EnumOption &option : *selector->options)
                    choices << ParamOption{option.label, option.value};
                unitOptions = choices;
                const std::optional<ParaValue> selected = co_await iface->getPara(*selector);
                // An unreadable selector leaves the fixed unit, or none.
                if (const std::optional<qint64> number = paraInt(selected)) {
                    const auto match = std::find_if(choices.begin(), choices.end(),
                                                    [&](const ParamOption &o) { return o.value == *number; });
                    if (match != choices.end()) {
                        unit = *match;
                    } else {
                        // Not among the options: shown as unknown, never as the first option.
                        unit = ParamOption{L("unknown unit (%1)").arg(*number), *number};
                        unitUnknown = true;
                    }
                }
            }
        }
    }

    // The value is read last, so the unit it is in has already been read.
    const std::optional<ParaValue> value = co_await iface->getPara(*parameter);
    ParamModel model = ParamModel::from(entry, *parameter, unit, value, enabled, unitOptions);
    model.unitUnknown = unitUnknown;
    model.readFailed = !value;
    // The reason is kept only for a writable parameter: a read-only one is disabled anyway.
    if (!model.enabled && parameter->isWritable())
        model.disabledReason = disabledReason;
    co_return model;
}

QCoro::Task<ParamGroupBundle> loadGroupData(Config group, CommunicationService *comserv,
                                            std::optional<ParamDefinitions> given)
{
    const SensorInterfacePtr iface = comserv->currentInterface();
    // Fails before any read when no sensor is selected.
    if (!iface)
        throw Exception(QStringLiteral("Sensor is not selected."));
    const ParamDefinitions definitions = given ? *given : ParamDefinitions::current();
    ParamGroupModel models;
    // A group without a params list loads as empty. Entries whose parameter is undefined are left
    // out, so model indexes can differ from the configured positions.
    for (const ConfigPara &entry : group.params.value_or(QList<ConfigPara>{})) {
        std::optional<ParamModel> model = co_await loadParamEntry(entry, iface, definitions);
        if (model)
            models << std::move(*model);
    }
    co_return ParamGroupBundle{std::make_shared<DynamicParamViewModel>(comserv, std::move(models), definitions)};
}
