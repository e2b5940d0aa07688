#pragma once

#include "sensor_config/catalog_enums.h"

class AppScope;
class QWidget;

// The view of one feature of a Settings-tab feature group, by the feature's id: the
// gas selection, zero point, average values, calibration date and password change.
// Any other feature (undef, or one of another page) takes no room: nullptr.
QWidget *buildSettingsFeatureView(FeatureIdEnum feature, AppScope &scope, QWidget *parent);
