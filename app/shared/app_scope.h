#pragma once

#include "global_logger/global_logger.h"

#include <QObject>
#include <QPointer>

#include <memory>

class SettingsModel;
class ThemeNotifier;

class CommunicationService;
class QrSensor;
class ChartModel;

// The application-wide objects, created once at start-up in this order and living
// until the program ends: SettingsModel, CommunicationService, QrSensor,
// ThemeNotifier, ChartModel. Pages are handed the scope (or look it up with
// AppScope::instance()) and take what they need; they never create their own.
class AppScope : public QObject {
    Q_OBJECT
public:
    explicit AppScope(LogTarget logTarget, QObject *parent = nullptr);
    ~AppScope() override;

    // The scope of the running application; nullptr before start-up has built it.
    static AppScope *instance();

    SettingsModel &settingsModel() const;
    ThemeNotifier &themeNotifier() const;
    const LogTarget &logTarget() const { return m_logTarget; }

    // Created by start-up right after SettingsModel, with no sensor selected.
    CommunicationService &communicationService() const;
    // Created after the settings are loaded (family RQ until a sensor connects).
    QrSensor &qrSensor() const;
    // Created after ThemeNotifier with its default chart settings.
    ChartModel &chartModel() const;

    // Used by start-up only: the objects are set once, in the order above.
    void setSettingsModel(SettingsModel *model);
    void setThemeNotifier(ThemeNotifier *notifier);
    void setCommunicationService(std::unique_ptr<CommunicationService> service);
    void setQrSensor(QrSensor *sensor);
    void setChartModel(ChartModel *model);

private:
    LogTarget m_logTarget;
    SettingsModel *m_settingsModel = nullptr; // child of the scope
    std::unique_ptr<CommunicationService> m_communicationService;
    QrSensor *m_qrSensor = nullptr; // child of the scope
    ThemeNotifier *m_themeNotifier = nullptr; // child of the scope
    ChartModel *m_chartModel = nullptr; // child of the scope
};
