#pragma once

#include "sensor_config/catalog_enums.h"

#include <QList>
#include <QString>

class FactoryFormView;
class QWidget;

// The factory forms by the feature id a factory group names them with. The norm-curve
// writer is not among them: it works on the connection its host hands it.
const QList<FeatureIdEnum> &factoryFormIds();
// A new form for the id, or nullptr when the id has no form here.
FactoryFormView *makeFactoryForm(FeatureIdEnum id, QWidget *parent = nullptr);
// A short stable name of the form ("basic-data"), for options and screenshot states.
QString factoryFormName(FeatureIdEnum id);
