/*
 * Holds one value-page entry: fixed label, format and unit variants, plus a visible flag, shown
 * text and selected-variant index, each of which emits changed only on a real change.
 */
#include "qr_sensor/sensor_value_model.h"

#include <utility>

SensorValueModel::SensorValueModel(QString name, QString format, QList<AccessUnit> accessUnitList,
                                   QString accessUnitIndex, std::optional<DependingOn> visibility, QObject *parent)
    : QObject(parent),
      m_name(std::move(name)),
      m_format(std::move(format)),
      m_accessUnitList(std::move(accessUnitList)),
      m_accessUnitIndex(std::move(accessUnitIndex)),
      m_visibility(std::move(visibility))
{
    // Rejecting an empty list here is what keeps index 0, the default selection, always valid for
    // selectedAccessUnit().
    if (m_accessUnitList.isEmpty())
        throw DefinitionError(QStringLiteral("Value \"%1\" has no unit variant (accessUnitList is empty)").arg(m_name));
}

SensorValueModel::~SensorValueModel() = default;

void SensorValueModel::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit changed();
}

void SensorValueModel::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed();
}

void SensorValueModel::setSelectedAccessUnitId(int index)
{
    // With two variants, index 2 or -1 is ignored; the current index is ignored too, so no
    // redundant changed signal goes out.
    if (index < 0 || index == m_selectedAccessUnitId || index >= m_accessUnitList.size())
        return;
    m_selectedAccessUnitId = index;
    emit changed();
}

void SensorValueModel::setSelectedUnitByName(const QString &unitName)
{
    // Linear scan in list order. The first exact match wins and goes through
    // setSelectedAccessUnitId, so choosing the already selected unit emits nothing.
    for (qsizetype i = 0; i < m_accessUnitList.size(); ++i) {
        if (m_accessUnitList.at(i).unit == unitName) {
            setSelectedAccessUnitId(static_cast<int>(i));
            return;
        }
    }
}
