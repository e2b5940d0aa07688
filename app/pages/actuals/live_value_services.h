#pragma once

#include "shared/app_scope.h"

class CommunicationService;
class ComServiceManager;
class ConfigManager;
class QrSensor;

// What the live pages (the value tabs and the chart) talk to.
struct LiveValueServices {
    CommunicationService &comserv;
    QrSensor &sensor;
    // The one live-value worker's manager.
    ComServiceManager &workers;
    // The loaded definitions (units, the sensor's configuration).
    const ConfigManager &catalogue;

    static LiveValueServices of(const AppScope &scope)
    {
        return {scope.communicationService(), scope.qrSensor(), scope.comServiceManager(), scope.configManager()};
    }
};
