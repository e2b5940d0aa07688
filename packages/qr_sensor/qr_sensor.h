#pragma once

#include "qr_sensor/sensor_info_model.h"
#include "qr_sensor/sensor_value_model.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/sensor_type.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// The application's model of the connected sensor, created empty at start-up and
// shared with every page. After a successful connection the connect procedure
// stores the code signature and calls setConfiguration with the configuration the
// catalogue loaded for it; the value pages, the device-information grid, the
// live-value worker and the settings pages take their lists from here.
//
// Every list object lives as long as the QrSensor: a new configuration replaces the
// contents, never the list, so a page (or a running worker) that holds a list sees
// the new contents. The Config entries are the configuration's own values, shared
// through Qt's implicit sharing, not copied. UI thread only.
class QrSensor : public QObject {
    Q_OBJECT
public:
    using ConfigList = QList<Config>;

    explicit QrSensor(QObject *parent = nullptr);
    ~QrSensor() override;

    // Written by the connect procedure, not by this class.
    qint64 codeSignature = 0;
    // From the configuration's deviceFamily; none when that text names no family.
    std::optional<DeviceFamilyEnum> family = DeviceFamilyEnum::RQ;

    const std::shared_ptr<SensorValueModelList> displayValues;
    const std::shared_ptr<SensorInfoModelList> deviceInfos;
    const std::shared_ptr<SensorValueModelList> actualValues;
    const std::shared_ptr<SensorValueModelList> rawValues;
    const std::shared_ptr<ConfigList> paramSettings;
    const std::shared_ptr<ConfigList> outputSettings;
    const std::shared_ptr<ConfigList> interfaceSettings;
    const std::shared_ptr<ConfigList> expertSettings;
    const std::shared_ptr<ConfigList> settingsFactory;
    const std::shared_ptr<ConfigList> calibrFactory;
    const std::shared_ptr<ConfigList> interfaceFactory;
    const std::shared_ptr<ConfigList> specialFactory;

    // Takes the family and rebuilds every list from the configuration. The whole
    // configuration is checked and built before anything is replaced: one that fails
    // (a value without unit variants raises DefinitionError) leaves the family and
    // all lists of the previous sensor as they were.
    void setConfiguration(const SensorConfiguration &configuration);

    // Each rebuilds only its own list; a failure leaves that list unchanged.
    void setDisplayValues(const SensorConfiguration &configuration);
    void setDeviceInfos(const SensorConfiguration &configuration);
    void setActualValues(const SensorConfiguration &configuration);
    void setRawValues(const SensorConfiguration &configuration);
    void setParamSettings(const SensorConfiguration &configuration);
    void setOutputSettings(const SensorConfiguration &configuration);
    void setInterfaceSettings(const SensorConfiguration &configuration);
    void setExpertSettings(const SensorConfiguration &configuration);
    void setSettingsFactory(const SensorConfiguration &configuration);
    void setCalibrFactory(const SensorConfiguration &configuration);
    void setInterfaceFactory(const SensorConfiguration &configuration);
    void setSpecialFactory(const SensorConfiguration &configuration);

    // The models of one value list of a configuration, each with its visible flag
    // set, an empty text and its first unit variant selected. DefinitionError when
    // an entry has no unit variant.
    static SensorValueModelList buildValueModels(const QList<SensorValueConfiguration> &entries);
    // One model per entry, showing the parameter id until the first reading.
    static SensorInfoModelList buildInfoModels(const QList<DeviceInfoValue> &entries);
    // The family whose label equals the text, none when no label does.
    static std::optional<DeviceFamilyEnum> familyFromLabel(const QString &label);
};
