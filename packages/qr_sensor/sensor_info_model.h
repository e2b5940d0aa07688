#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One entry of the device-information grid: a label, the parameter id read for it,
// its format text and the text shown. The text starts as the parameter id and is
// replaced by the formatted reading once the live-value worker has read it.
class SensorInfoModel : public QObject {
    Q_OBJECT
public:
    SensorInfoModel(QString name, QString id, QString format, QString value, QObject *parent = nullptr);
    ~SensorInfoModel() override;

    const QString &name() const { return m_name; }
    const QString &id() const { return m_id; }
    const QString &format() const { return m_format; }

    const QString &value() const { return m_value; }
    // Stores the text; notifies only when it differs from the stored one.
    void setValue(const QString &value);

signals:
    void changed();

private:
    QString m_name;
    QString m_id;
    QString m_format;
    QString m_value;
};

using SensorInfoModelPtr = std::shared_ptr<SensorInfoModel>;
// The device-information list of QrSensor; keeps its identity like the value lists.
using SensorInfoModelList = QList<SensorInfoModelPtr>;
