/*
 * Evaluates visibility rules by reading the rule's tested parameter from a sensor interface and
 * applying the rule's formula to the answer as a QVariant. evaluateDependingOn treats a missing
 * rule or an undefined parameter as shown. evaluateDisplayRule instead falls back to the
 * configuration's device family for device-type rules, and to no value for any other rule.
 */
#include "visibility_helper/visibility_helper.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"

QVariant paraVariant(const std::optional<ParaValue> &value)
{
    if (!value)
        return {};
    // Each ParaValue alternative becomes a QVariant holding that same type.
    return std::visit([](const auto &v) { return QVariant::fromValue(v); }, *value);
}

// The rule is taken by value so it stays alive in the coroutine frame across the co_await.
QCoro::Task<bool> VisibilityHelper::evaluateDependingOn(std::optional<DependingOn> rule, SensorInterfacePtr iface)
{
    const std::optional<Parameter> parameter = testedParameter(rule);
    if (!parameter)
        co_return true;
    std::optional<ParaValue> value;
    if (iface)
        value = co_await iface->getPara(*parameter);
    co_return evaluate(*rule, value);
}

QCoro::Task<bool> VisibilityHelper::evaluateDependingOn(std::optional<DependingOn> rule,
                                                        const CommunicationService &comserv)
{
    // Not a coroutine: the service is asked for its interface now, and no reference
    // is held across the read.
    return evaluateDependingOn(std::move(rule), comserv.currentInterface());
}

std::optional<Parameter> VisibilityHelper::testedParameter(const std::optional<DependingOn> &rule)
{
    if (!rule)
        return std::nullopt;
    return getParameterById(rule->formula.parameter);
}

bool VisibilityHelper::evaluate(const DependingOn &rule, const std::optional<ParaValue> &value)
{
    return rule.evaluate(paraVariant(value));
}

QCoro::Task<bool> VisibilityHelper::evaluateDisplayRule(DependingOn rule, SensorInterfacePtr iface)
{
    std::optional<ParaValue> value;
    // A defined parameter is read even for a device-type rule. The family fallback is used only
    // when the parameter is not defined.
    if (const std::optional<Parameter> parameter = getParameterById(rule.formula.parameter)) {
        if (iface)
            value = co_await iface->getPara(*parameter);
    } else if (rule.formula.rule == FormulaType::deviceType) {
        // The device type is no device parameter: the loaded configuration knows it.
        if (const auto config = ConfigManager::instance().config())
            value = ParaValue(config->deviceFamily);
    } else {
        GlobalLogger::error(QStringLiteral("Parameter mit ID %1 nicht gefunden").arg(rule.formula.parameter));
    }
    co_return evaluate(rule, value);
}
