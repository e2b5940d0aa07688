#pragma once

#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One live value of a value page (display, actual or raw values): its label, number
// format, unit variants and the text shown. QrSensor builds one per value entry of
// the sensor configuration; the live-value worker reads which unit variant is
// selected and whether the value is visible; the value page writes the text.
//
// Invariant: selectedAccessUnit() is always the entry of accessUnitList() at
// selectedAccessUnitId(); both change together and listeners hear of it once.
class SensorValueModel : public QObject {
    Q_OBJECT
public:
    // `accessUnitList` must hold at least one entry (the first one is selected);
    // an empty list raises DefinitionError.
    SensorValueModel(QString name, QString format, QList<AccessUnit> accessUnitList, QString accessUnitIndex,
                     std::optional<DependingOn> visibility, QObject *parent = nullptr);
    ~SensorValueModel() override;

    const QString &name() const { return m_name; }
    const QString &format() const { return m_format; }
    const QList<AccessUnit> &accessUnitList() const { return m_accessUnitList; }
    // sId of the sensor's unit-selection parameter of this value (may be empty).
    const QString &accessUnitIndex() const { return m_accessUnitIndex; }
    // The rule that decides whether the value is shown; none: always shown.
    const std::optional<DependingOn> &visibility() const { return m_visibility; }

    bool isVisible() const { return m_isVisible; }
    // Written by the value page after evaluating the visibility rule.
    void setVisible(bool visible);

    const QString &value() const { return m_value; }
    // Stores the text; notifies only when it differs from the stored one.
    void setValue(const QString &value);

    int selectedAccessUnitId() const { return m_selectedAccessUnitId; }
    const AccessUnit &selectedAccessUnit() const { return m_accessUnitList.at(m_selectedAccessUnitId); }
    // Selects the unit variant at `index`. A negative index, the current index or an
    // index beyond the list changes nothing and notifies nobody.
    void setSelectedAccessUnitId(int index);
    // Selects the first unit variant whose display name equals `unitName` exactly;
    // nothing changes when no variant has that name.
    void setSelectedUnitByName(const QString &unitName);

signals:
    // Any of visible flag, value text or selected unit changed.
    void changed();

private:
    QString m_name;
    QString m_format;
    QList<AccessUnit> m_accessUnitList;
    QString m_accessUnitIndex;
    std::optional<DependingOn> m_visibility;
    bool m_isVisible = true;
    QString m_value;
    int m_selectedAccessUnitId = 0;
};

using SensorValueModelPtr = std::shared_ptr<SensorValueModel>;
// A value list of QrSensor. The list object keeps its identity for the life of the
// QrSensor; its contents are replaced at every new configuration.
using SensorValueModelList = QList<SensorValueModelPtr>;
