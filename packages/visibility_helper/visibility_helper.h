#pragma once

#include "sensor_config/parameter_config.h"
#include "sensor_interface/para_value.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>
#include <QVariant>

#include <optional>

class CommunicationService;

// The value as a QVariant of its alternative (none gives an invalid QVariant): the form
// the rule formulas and the formatters take.
QVariant paraVariant(const std::optional<ParaValue> &value);

// Decides whether a value, a parameter or a feature with a visibility or enable rule
// (DependingOn) is shown. Keeps no state; every page that acts on rules uses it.
class VisibilityHelper {
public:
    // No rule: true. A rule whose tested parameter (the formula's parameter) is not in
    // the loaded parameter definition: true, without a read and without a log line.
    // Otherwise the parameter is read with getPara on `iface` (a missing interface
    // reads as no value) and the rule is applied to the answer. Errors of the device
    // interface pass through to the caller.
    static QCoro::Task<bool> evaluateDependingOn(std::optional<DependingOn> rule, SensorInterfacePtr iface);
    // The same on the current interface of the communication service.
    static QCoro::Task<bool> evaluateDependingOn(std::optional<DependingOn> rule, const CommunicationService &comserv);

    // The parameter that evaluating `rule` reads; none when there is no rule or its
    // parameter is not defined (both count as shown without a read). For callers that
    // read many parameters in one pass and then apply evaluate().
    static std::optional<Parameter> testedParameter(const std::optional<DependingOn> &rule);
    // The rule applied to a value already read: the formula's result, negated when the
    // rule's invert flag is set. No value makes the formula false.
    static bool evaluate(const DependingOn &rule, const std::optional<ParaValue> &value);

    // The display values' form (the first value tab): a parameter that is not defined is
    // not skipped. A device-type rule then tests the family of the loaded sensor
    // configuration; any other rule logs "Parameter mit ID <id> nicht gefunden" at
    // error level and is applied to no value (false, true with invert).
    static QCoro::Task<bool> evaluateDisplayRule(DependingOn rule, SensorInterfacePtr iface);
};
