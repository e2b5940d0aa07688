#pragma once

#include "sensor_config/json_read.h"
#include "sensor_config/parameter_config.h"

#include <QList>
#include <QString>

#include <optional>

// The records of a sensor configuration file ("<code signature>_en.json"): what the
// sensor is, which definition files belong to it, and what the pages show.
// Plain values, built once per load and never changed afterwards.

// One communication interface and its register map (a file under "assets/data/interfacedef").
struct SensorComInterface {
    QString type; // ProtocolType name: "Modbus", "Bluetooth" or "Sim"
    QString definition;

    static SensorComInterface fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const SensorComInterface &) const = default;
};

// One unit variant of a shown value: the parameter read for it and the unit's display label.
struct AccessUnit {
    QString uid;
    QString unit;

    static AccessUnit fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const AccessUnit &) const = default;
};

// One value of the display, actual-values or raw-values lists.
struct SensorValueConfiguration {
    QString name;
    QString format;
    QString accessUnitIndex; // sId of the parameter whose value selects the unit variant
    QList<AccessUnit> accessUnitList;
    std::optional<DependingOn> isVisible;

    static SensorValueConfiguration fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const SensorValueConfiguration &) const = default;
};

// One entry of the device-information view. Its visibility rule is never read from
// the file and therefore always absent.
struct DeviceInfoValue {
    QString name;
    QString id;
    QString format;
    std::optional<DependingOn> isVisible;

    const QString &sParaId() const { return id; }

    static DeviceInfoValue fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const DeviceInfoValue &) const = default;
};

// One parameter of a settings group.
struct ConfigPara {
    QString name;
    QString id;
    QString format;
    std::optional<DependingOn> isDisabled;
    std::optional<DependingOn> isVisible;

    const QString &sParaId() const { return id; }

    static ConfigPara fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const ConfigPara &) const = default;
};

// One feature view of a settings group; `name` is a FeatureIdEnum label.
struct FeatureConfig {
    QString description;
    QString name;
    QString id;
    std::optional<DependingOn> isVisible;

    static FeatureConfig fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const FeatureConfig &) const = default;
};

// One settings group. `params` and `feature` are absent (not empty) when the file has none.
struct Config {
    QString name;
    std::optional<qint64> accessLevel;
    std::optional<QList<ConfigPara>> params;
    std::optional<QList<FeatureConfig>> feature;

    static Config fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const Config &) const = default;
};

// The whole sensor configuration file.
struct SensorConfiguration {
    qint64 signature = 0;
    QString name;
    QString deviceFamily; // DeviceFamilyEnum label
    QString bootloader; // base name; the loader appends ".json"
    QString paradef;
    QString unitdef;
    QString errdef;
    QList<SensorComInterface> sensorInterface;
    QList<SensorValueConfiguration> displayValues;
    QList<DeviceInfoValue> deviceInfos;
    QList<SensorValueConfiguration> actualValues;
    QList<SensorValueConfiguration> rawValues;
    QList<Config> paramSettings;
    QList<Config> outputSettings;
    QList<Config> interfaceSettings;
    QList<Config> expertSettings;
    QList<Config> settingsFactory;
    QList<Config> calibrFactory;
    QList<Config> interfaceFactory;
    QList<Config> specialFactory;

    static SensorConfiguration fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const SensorConfiguration &) const = default;

    // The register-map file of the interface whose type equals the protocol name, or none.
    std::optional<QString> interfaceDefinition(const QString &protocolName) const;

    // Checks what the pages rely on and the parser cannot: every shown value lists at
    // least one access unit (the pages select the first one). Raises DefinitionError
    // naming the list and the value otherwise.
    void validate() const;
};
