#pragma once

#include <QString>

#include <optional>
#include <span>

// Small enumerations of the catalogue. Each renders as text as its own name, a full
// stop and the value name ("FeatureIdEnum.featureSelectGas001").

// The feature views a settings group can name ("feature" entries of the sensor
// configuration select a view by label).
enum class FeatureIdEnum {
    undef,
    featureSelectGas001,
    featureAdjustZeropoint001,
    featureAverageValues001,
    featureAnaOut001,
    featureAlarmOutView001,
    featureModbusIntView001,
    featureDisplayIntView001,
    featureMbusIntView001,
    featureProfibusIntView001,
    featureModbusTcp001,
    featureGeneralExpView001,
    featureParamExpView001,
    featureResetToFactoryDefaults001,
    featureRestartSensor001,
    featureKeypadCalibrExpView001,
    featureCalibrateDirection001,
    featureChangePassword001,
    featureAdvancedServiceView001,
    featureFacBasicDataView001,
    featureFacSoftwareOptionsView001,
    featureFacLockStateView001,
    featureFacPtr0SelectionView001,
    featureFacControllerSettView001,
    featureFacCalDataView001,
    featureFacVenturiDataView001,
    featureFacFactoryDefaultsView001,
    featureFacNormcurveWriterView001,
    featureFacZeroPointCalibrView001,
    featureFac420mACalibrView001,
    featureFacPressCalibrView001,
    featureFacSensTempCalibrView001,
    featureFacDirectionCalibrView001,
    featureFacIoLinkView001,
    featureFacThirdPartySensorView001,
    featureFacSpecificSensorDataView001,
    featureFacDeltaPressLifetimeValuesView001,
};

std::span<const FeatureIdEnum> allFeatureIds();
QString featureIdName(FeatureIdEnum id); // "featureSelectGas001"
// "GasSetView", "ZeroPointSetView", "AvgValuesSetView", then the name without "feature";
// undef is labelled "undef".
QString featureIdLabel(FeatureIdEnum id);
// The view a FeatureConfig name selects: the first value with that label, undef otherwise.
FeatureIdEnum featureIdFromLabel(const QString &label);
QString toString(FeatureIdEnum id);

// Output enumerations: each entry has a display label and an integer value.
enum class PulsAlamModeEnum { none, pulse, alarm };
enum class PulsPolarityEnum { neg, pos };
enum class AlarmLimitEnum { below, over };
enum class AnalogValueEnum { none, flow, velocity, temp };
enum class AnalogChannelErrorEnum { actual, out22mA, out2mA };

std::span<const PulsAlamModeEnum> allPulsAlamModes();
QString label(PulsAlamModeEnum v);
int value(PulsAlamModeEnum v);
QString toString(PulsAlamModeEnum v);

std::span<const PulsPolarityEnum> allPulsPolarities();
QString label(PulsPolarityEnum v);
int value(PulsPolarityEnum v);
QString toString(PulsPolarityEnum v);

std::span<const AlarmLimitEnum> allAlarmLimits();
QString label(AlarmLimitEnum v);
int value(AlarmLimitEnum v);
QString toString(AlarmLimitEnum v);

std::span<const AnalogValueEnum> allAnalogValues();
QString label(AnalogValueEnum v);
int value(AnalogValueEnum v);
QString toString(AnalogValueEnum v);

std::span<const AnalogChannelErrorEnum> allAnalogChannelErrors();
QString label(AnalogChannelErrorEnum v);
int value(AnalogChannelErrorEnum v);
QString toString(AnalogChannelErrorEnum v);

// Parameter identifiers, each named by the sId it stands for. The application uses
// only IdLocation (index 9).
enum class ParaId {
    IdCodesig,
    IdSerial,
    IdSwVersion,
    IdHwVersion,
    IdProdcode,
    IdPartnr,
    IdProddate,
    IdCaldate,
    IdRuntime,
    IdLocation,
};

QString paraIdName(ParaId id); // the sId, e.g. "IdLocation"
QString toString(ParaId id);
