#pragma once

#include <QPointer>
#include <QWidget>

class AppScope;
class ConfigGroupsView;
class ConfigNavigationState;
class ObservableBool;
class QTimer;

// The Settings tab of the configuration page: the sensor's settings groups
// (QrSensor::paramSettings) as collapsible sections (ConfigGroupsView), and a keep-alive
// read of the float at address 1000 every 10 s while it is shown, except over the
// Bluetooth gateway; the keep-alive's result and failures are ignored.
class DynamicSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int keepAliveIntervalMs = 10000;
    static constexpr int keepAliveAddress = 1000;

    DynamicSettingsPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                        QWidget *parent = nullptr);
    ~DynamicSettingsPage() override;

    ConfigGroupsView *groups() const { return m_groups; }
    QTimer *keepAliveTimer() const { return m_keepAlive; }
    // One keep-alive tick (what the timer runs).
    void keepAlive();

private:
    AppScope &m_scope;
    ConfigGroupsView *m_groups;
    QTimer *m_keepAlive;
};
