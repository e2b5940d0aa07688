#pragma once

#include "firmware_update/firmware_updater.h"
#include "firmware_update/sensor_update_service.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the sensor update page shows.
struct SensorUpdateModel {
    // From Start until the update task has ended (a gateway update until the gateway's
    // verdict): Start and the file choice stay disabled throughout.
    bool isUpdateStarted = false;
    // Whether Stop can stop the running update now.
    bool canCancel = false;
    int percent = 0;
    QString text;
    UpdateState updateState = UpdateState::init;
    std::optional<QString> filePath;
    std::optional<SensorInfo> sensorInfo;
    std::optional<FirmwareInfo> firmwareInfo;
    bool isLoading = false; // the chosen file's header is being read
    QStringList allowedExtensions{QStringLiteral("bin")};

    bool operator==(const SensorUpdateModel &) const = default;
};
