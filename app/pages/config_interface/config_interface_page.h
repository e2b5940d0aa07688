#pragma once

#include "pages/feature_groups/feature_group_page.h"

#include <memory>

class DisplayIntService001;
class EthernetIntService001;
class MbusIntService001;
class ModbusIntService001;
class ModbusTcpIntService001;
class ProfibusIntService001;

// The configuration page's "Interface" tab: the sensor's interface groups on the shared
// frame, each feature shown only while its visibility rule holds (evaluated once when the
// tab is shown). Its controls: Modbus RTU, display, M-Bus, Profibus, and for "ModbusTcp001"
// the Ethernet block ("General" and "Modbus TCP" sections). The services are made once per
// tab and reused; each control reads the sensor again whenever its section opens.
class ConfigInterfacePage : public FeatureGroupPage {
    Q_OBJECT
public:
    // `switchToConnectPage` brings the main window's Connect page forward (after an RS-485
    // change has ended the connection).
    ConfigInterfacePage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                        std::function<void()> switchToConnectPage, QWidget *parent = nullptr);
    ~ConfigInterfacePage() override;

    static inline const QString ethernetGeneralKey = QStringLiteral("RqEthernetSettingsGroupsEnum.general");
    static inline const QString ethernetModbusTcpKey = QStringLiteral("RqEthernetSettingsGroupsEnum.modbusTcp");

private:
    QWidget *featureView(FeatureIdEnum feature, QWidget *parent);
    QWidget *ethernetBlock(QWidget *parent);

    AppScope &m_scope;
    ConfigNavigationState &m_navigation;
    std::function<void()> m_switchToConnectPage;
    std::shared_ptr<ModbusIntService001> m_modbus;
    std::shared_ptr<DisplayIntService001> m_display;
    std::shared_ptr<MbusIntService001> m_mbus;
    std::shared_ptr<ProfibusIntService001> m_profibus;
    std::shared_ptr<EthernetIntService001> m_ethernet;
    std::shared_ptr<ModbusTcpIntService001> m_modbusTcp;
};
