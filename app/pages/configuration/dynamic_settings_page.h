#pragma once

#include "shared/page_base.h"

#include <QPointer>
#include <QWidget>

class AppScope;
class SettingsTabVm;
class ConfigGroupsView;
class ConfigNavigationState;
class ObservableBool;

// The Settings tab of the configuration page: the sensor's settings groups
// (QrSensor::paramSettings) as collapsible sections (ConfigGroupsView), feature groups
// shown by their feature views; its view model keeps the link alive while it is shown.
class DynamicSettingsPage : public PageBase {
    Q_OBJECT
public:
    DynamicSettingsPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                        QWidget *parent = nullptr);
    ~DynamicSettingsPage() override;

    ConfigGroupsView *groups() const { return m_groups; }
    SettingsTabVm &vm() const { return *m_vm; }

private:
    AppScope &m_scope;
    SettingsTabVm *m_vm;
    ConfigGroupsView *m_groups;
};
