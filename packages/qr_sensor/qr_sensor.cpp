/*
 * Keeps the sensor-derived lists that the pages and the live-value worker share, and refills them
 * from a SensorConfiguration. The constructor allocates every list once. setConfiguration
 * validates the configuration and builds the four model lists into locals. Only then does it
 * assign the family and write every list through its pointer, so anyone holding a pointer sees the
 * new contents without fetching it again. Each per-list setter repeats one step of that sequence
 * and may be called on its own.
 */
#include "qr_sensor/qr_sensor.h"

#include "qr_utils/enum_label.h"

#include <utility>

// Each pointer is set here and, being const, is never reseated; later calls only replace what it
// points to.
QrSensor::QrSensor(QObject *parent)
    : QObject(parent),
      displayValues(std::make_shared<SensorValueModelList>()),
      deviceInfos(std::make_shared<SensorInfoModelList>()),
      actualValues(std::make_shared<SensorValueModelList>()),
      rawValues(std::make_shared<SensorValueModelList>()),
      paramSettings(std::make_shared<ConfigList>()),
      outputSettings(std::make_shared<ConfigList>()),
      interfaceSettings(std::make_shared<ConfigList>()),
      expertSettings(std::make_shared<ConfigList>()),
      settingsFactory(std::make_shared<ConfigList>()),
      calibrFactory(std::make_shared<ConfigList>()),
      interfaceFactory(std::make_shared<ConfigList>()),
      specialFactory(std::make_shared<ConfigList>())
{
}

QrSensor::~QrSensor() = default;

std::optional<DeviceFamilyEnum> QrSensor::familyFromLabel(const QString &label)
{
    // Compares the text with the label that deviceFamilyLabel gives for each family from
    // allDeviceFamilies(); setConfiguration stores the result as the family.
    return enumFromLabel(allDeviceFamilies(), label, deviceFamilyLabel);
}

SensorValueModelList QrSensor::buildValueModels(const QList<SensorValueConfiguration> &entries)
{
    SensorValueModelList models;
    // One model per entry, in entry order, so a model's index in the list is the index of its
    // configuration entry.
    models.reserve(entries.size());
    for (const SensorValueConfiguration &entry : entries) {
        // The model constructor throws DefinitionError for an empty accessUnitList; the exception
        // leaves this function and the partly built local list is dropped. entry.isVisible goes in
        // as the visibility rule, while the shown flag itself starts true.
        models.append(std::make_shared<SensorValueModel>(entry.name, entry.format, entry.accessUnitList,
                                                         entry.accessUnitIndex, entry.isVisible));
    }
    return models;
}

SensorInfoModelList QrSensor::buildInfoModels(const QList<DeviceInfoValue> &entries)
{
    SensorInfoModelList models;
    models.reserve(entries.size());
    for (const DeviceInfoValue &entry : entries)
        models.append(std::make_shared<SensorInfoModel>(entry.name, entry.id, entry.format, entry.id));
    return models;
}

void QrSensor::setConfiguration(const SensorConfiguration &configuration)
{
    // Check and build first, replace afterwards: the pages must never see one list of
    // the new sensor beside another of the old one.
    configuration.validate();
    SensorValueModelList display = buildValueModels(configuration.displayValues);
    SensorInfoModelList infos = buildInfoModels(configuration.deviceInfos);
    SensorValueModelList actual = buildValueModels(configuration.actualValues);
    SensorValueModelList raw = buildValueModels(configuration.rawValues);

    // Nothing below can fail.
    family = familyFromLabel(configuration.deviceFamily);
    *displayValues = std::move(display);
    *deviceInfos = std::move(infos);
    *actualValues = std::move(actual);
    *rawValues = std::move(raw);
    // The Config lists need no building; these setters copy the configuration's lists as they are,
    // without further checks.
    setParamSettings(configuration);
    setOutputSettings(configuration);
    setInterfaceSettings(configuration);
    setExpertSettings(configuration);
    setSettingsFactory(configuration);
    setCalibrFactory(configuration);
    setInterfaceFactory(configuration);
    setSpecialFactory(configuration);
}

void QrSensor::setDisplayValues(const SensorConfiguration &configuration)
{
    *displayValues = buildValueModels(configuration.displayValues);
}

void QrSensor::setDeviceInfos(const SensorConfiguration &configuration)
{
    *deviceInfos = buildInfoModels(configuration.deviceInfos);
}

void QrSensor::setActualValues(const SensorConfiguration &configuration)
{
    *actualValues = buildValueModels(configuration.actualValues);
}

void QrSensor::setRawValues(const SensorConfiguration &configuration)
{
    *rawValues = buildValueModels(configuration.rawValues);
}

void QrSensor::setParamSettings(const SensorConfiguration &configuration)
{
    *paramSettings = configuration.paramSettings;
}

void QrSensor::setOutputSettings(const SensorConfiguration &configuration)
{
    *outputSettings = configuration.outputSettings;
}

void QrSensor::setInterfaceSettings(const SensorConfiguration &configuration)
{
    *interfaceSettings = configuration.interfaceSettings;
}

void QrSensor::setExpertSettings(const SensorConfiguration &configuration)
{
    *expertSettings = configuration.expertSettings;
}

void QrSensor::setSettingsFactory(const SensorConfiguration &configuration)
{
    *settingsFactory = configuration.settingsFactory;
}

void QrSensor::setCalibrFactory(const SensorConfiguration &configuration)
{
    *calibrFactory = configuration.calibrFactory;
}

void QrSensor::setInterfaceFactory(const SensorConfiguration &configuration)
{
    *interfaceFactory = configuration.interfaceFactory;
}

void QrSensor::setSpecialFactory(const SensorConfiguration &configuration)
{
    *specialFactory = configuration.specialFactory;
}
