#pragma once

// The connection sequence of the connect procedure as a test drives it without the
// page: first selection with an unknown family, init, connect, signature, support
// check, the definitions through ConfigManager, the family, the interface
// definition for the protocol, the switch to the family's interface, stability.

#include "qr_com_service/communication_service.h"

#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/sensor_type.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>

struct ConnectOutcome {
    QString failure; // empty on success
    std::uint32_t signature = 0;
    DeviceFamilyEnum family = DeviceFamilyEnum::unknown;
    QString definitionPath;
    bool switched = false; // the family interface took over the open client
};

// Two positive answers in a row, 200 ms apart, within 8 s (40 polls).
inline QCoro::Task<bool> waitUntilStable(CommunicationService *service)
{
    int positives = 0;
    for (int poll = 0; poll < 40; ++poll) {
        if (co_await service->isConnected()) {
            if (++positives == 2)
                co_return true;
        } else {
            positives = 0;
        }
        co_await delay(std::chrono::milliseconds(200));
    }
    co_return false;
}

inline QCoro::Task<ConnectOutcome> connectSequence(CommunicationService *service, ProtocolType protocol,
                                            ConnectionParamsPtr params, QString base)
{
    ConnectOutcome outcome;
    ConfigManager &catalogue = ConfigManager::instance();

    service->selectSensor(DeviceFamilyEnum::unknown, protocol, params, QString(), false);
    co_await service->init();
    if (!co_await service->connect(false)) {
        outcome.failure = QStringLiteral("Sensor can not be connected.");
        co_return outcome;
    }

    const std::optional<std::uint32_t> signature = co_await service->getCodeSignatureApp();
    if (!signature) {
        outcome.failure = QStringLiteral("Codesignature can not be read from sensor.");
        co_return outcome;
    }
    outcome.signature = *signature;

    bool supported = false;
    for (const BrandSensor &sensor : catalogue.brand()->supportedSensors)
        supported = supported || sensor.signature == qint64(*signature);
    if (!supported) {
        outcome.failure = QStringLiteral("Sensor not supported!");
        co_return outcome;
    }

    if (!co_await catalogue.loadConfig(base, QString::number(*signature) + QStringLiteral("_en.json"))
        || !co_await catalogue.loadParadef(base) || !co_await catalogue.loadUnitdef(base)
        || !co_await catalogue.loadErrdef(base) || !co_await catalogue.loadBootloader(base)) {
        outcome.failure = QStringLiteral("Definitions can not be read.");
        co_return outcome;
    }
    outcome.family = SensorType::getFamily(*signature);

    for (const SensorComInterface &entry : catalogue.config()->sensorInterface) {
        if (entry.type == protocolTypeName(protocol)) {
            outcome.definitionPath = QStringLiteral("assets/data/interfacedef/") + entry.definition;
            break;
        }
    }
    if (outcome.definitionPath.isEmpty()) {
        outcome.failure = QStringLiteral("Definition of interface can not be found!");
        co_return outcome;
    }

    outcome.switched = co_await service->switchSensor(outcome.family, protocol, params, outcome.definitionPath, false);
    if (!outcome.switched) {
        co_await service->init();
        if (!co_await service->connect(false)) {
            outcome.failure = QStringLiteral("Sensor can not be connected.");
            co_return outcome;
        }
    }
    if (!co_await waitUntilStable(service))
        outcome.failure = QStringLiteral("Sensor can not be connected.");
    co_return outcome;
}
