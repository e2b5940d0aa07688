#pragma once

#include "sensor_config/sensor_configuration.h"

class CommunicationService;
class QWidget;

// The factory page's view of one feature entry of a factory group, made anew each time
// its section opens: the form of a factory feature id (the norm-curve writer over the
// connection, the other forms with their own view models). Any other name, one that is no
// feature id or the id of a configuration feature, gets a notice titled with the name
// that says the program has no form for it.
QWidget *buildFactoryFeatureView(const FeatureConfig &feature, CommunicationService &comserv, QWidget *parent);
