#pragma once

#include "global_logger/global_logger.h"

#include <QObject>
#include <QPointer>

class SettingsModel;
class ThemeNotifier;

// Not built yet; the scope keeps a slot for each (see the notes at the members).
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

    // SLOT(CommunicationService): created by start-up right after SettingsModel
    // (before its load is awaited), "allocated with no sensor selected". Until that
    // class exists this returns nullptr. Whoever adds it: own it here (member
    // m_communicationService), create it in Startup::runApp at the marked step.
    CommunicationService *communicationService() const { return m_communicationService; }
    // SLOT(QrSensor): created after the settings are loaded (family RQ until a sensor
    // connects). nullptr until the class exists; same steps as above.
    QrSensor *qrSensor() const { return m_qrSensor; }
    // SLOT(ChartModel): created after ThemeNotifier with its default chart settings.
    // nullptr until the class exists; same steps as above.
    ChartModel *chartModel() const { return m_chartModel; }

    // Used by start-up only: the objects are set once, in the order above.
    void setSettingsModel(SettingsModel *model);
    void setThemeNotifier(ThemeNotifier *notifier);

private:
    LogTarget m_logTarget;
    SettingsModel *m_settingsModel = nullptr; // child of the scope
    CommunicationService *m_communicationService = nullptr; // SLOT: owned here once it exists
    QrSensor *m_qrSensor = nullptr;                         // SLOT: owned here once it exists
    ThemeNotifier *m_themeNotifier = nullptr; // child of the scope
    ChartModel *m_chartModel = nullptr;                     // SLOT: owned here once it exists
};
