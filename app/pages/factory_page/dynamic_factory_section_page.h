#pragma once

#include "pages/factory_page/factory_page_vm.h"

#include "sensor_config/sensor_configuration.h"

#include <QList>
#include <QWidget>

class AppScope;
class ConfigGroupsView;
class ConfigNavigationState;
class KeepAliveReader;
class ObservableBool;
class QrSensor;
class ValueListenExpandSection;

// One tab of the factory page: the connected sensor's factory groups of the tab's section
// as collapsible sections in file order (ConfigGroupsView, without "Expand All"). A group
// with parameters loads when opened (a failed load says so with "Retry"); a group with
// features shows their factory forms; a group with neither shows its title only. On the
// Special tab of the internal edition the register tool follows as the last section.
// While shown it keeps the link busy with the 10 s keep-alive read (not over Bluetooth).
//
// The page owns its expand flags: the tab opens with every section closed, and what it
// holds (open sections, loaded groups, the forms' contents) goes with it.
class DynamicFactorySectionPage : public QWidget {
    Q_OBJECT
public:
    DynamicFactorySectionPage(AppScope &scope, FactoryDynamicSection section, QWidget *parent = nullptr);
    ~DynamicFactorySectionPage() override;

    // The sensor's factory groups of a section, in the order of its configuration.
    static QList<Config> groupsOf(const QrSensor &sensor, FactoryDynamicSection section);

    FactoryDynamicSection section() const { return m_section; }
    ConfigGroupsView *groups() const { return m_groups; }
    ConfigNavigationState &navigation() const { return *m_navigation; }
    // The "Modbus Register Tool" section; nullptr where the page has none.
    ValueListenExpandSection *registerToolSection() const { return m_registerTool; }
    ObservableBool *registerToolExpanded() const { return m_registerToolExpanded; }
    KeepAliveReader *keepAlive() const { return m_keepAlive; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    FactoryDynamicSection m_section;
    ConfigNavigationState *m_navigation;
    ObservableBool *m_registerToolExpanded;
    ConfigGroupsView *m_groups;
    ValueListenExpandSection *m_registerTool = nullptr;
    KeepAliveReader *m_keepAlive;
};
