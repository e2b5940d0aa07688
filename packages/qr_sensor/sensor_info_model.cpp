/*
 * Holds one device-information entry's fixed label, parameter id and format, plus a shown text;
 * setValue replaces that text and emits changed only on a real change.
 */
#include "qr_sensor/sensor_info_model.h"

#include <utility>

SensorInfoModel::SensorInfoModel(QString name, QString id, QString format, QString value, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_id(std::move(id)), m_format(std::move(format)), m_value(std::move(value))
{
}

SensorInfoModel::~SensorInfoModel() = default;

void SensorInfoModel::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed();
}
