/*
 * Builds the Interface tab on the shared feature-group frame from the sensor's interface groups.
 * It supplies a view factory and a visibility check against the connection's current interface.
 * Each feature's service is created on the first request for its view and kept in a shared pointer
 * on the page. Every later view of that feature reuses that service. The Ethernet feature gets a
 * block of two expandable sections whose open state lives in the navigation state under fixed
 * keys.
 */
#include "pages/config_interface/config_interface_page.h"

#include "models/configuration/config_navigation_state.h"
#include "service/interface/device_interface_services.h"
#include "service/interface/fixed_interface_services.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QVBoxLayout>

namespace {

// Returns a copy of the sensor's interface groups, or an empty list when the sensor has none, so
// the page still builds without any features.
QList<Config> interfaceGroups(AppScope &scope)
{
    const auto &groups = scope.qrSensor().interfaceSettings;
    return groups ? QList<Config>(*groups) : QList<Config>();
}

} // namespace

ConfigInterfacePage::ConfigInterfacePage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                         std::function<void()> switchToConnectPage, QWidget *parent)
    : FeatureGroupPage(scope, pageFlag, navigation,
                       Spec{interfaceGroups(scope),
                            [this](FeatureIdEnum feature, QWidget *parent) { return featureView(feature, parent); },
                            [groups = interfaceGroups(scope), &scope]() {
                                // The lambda holds its own copy of the groups, so each evaluation
                                // uses the list taken at construction, tested against whichever
                                // interface is current at that moment.
                                return evaluateVisibleFeatures(groups, scope.communicationService().currentInterface());
                            }},
                       parent),
      m_scope(scope), m_navigation(navigation), m_switchToConnectPage(std::move(switchToConnectPage))
{
    setObjectName(QStringLiteral("ConfigInterfacePage"));
    // The Ethernet block's sections have their flags from the start, so "Expand All" and the
    // reset on leaving reach them; made here also for a family whose navigation lacks them.
    navigation.expandFlag(ethernetGeneralKey);
    navigation.expandFlag(ethernetModbusTcpKey);
}

ConfigInterfacePage::~ConfigInterfacePage() = default;

QWidget *ConfigInterfacePage::featureView(FeatureIdEnum feature, QWidget *parent)
{
    CommunicationService &comserv = m_scope.communicationService();
    switch (feature) {
    case FeatureIdEnum::featureModbusIntView001:
        // The service is made once and then shared, so closing and reopening a section gives a new
        // view over the same service.
        if (!m_modbus)
            m_modbus = std::make_shared<ModbusIntServiceImpl001>(comserv, this, [this] {
                // The callback runs only if a switch function was given; an empty std::function is
                // skipped.
                if (m_switchToConnectPage)
                    m_switchToConnectPage();
            });
        return new ModbusIntView001(m_modbus, parent);
    case FeatureIdEnum::featureDisplayIntView001:
        if (!m_display)
            m_display = std::make_shared<DisplayIntServiceImpl001>(comserv);
        return new DisplayIntView001(m_display, parent);
    case FeatureIdEnum::featureMbusIntView001:
        if (!m_mbus)
            m_mbus = std::make_shared<MbusIntServiceImpl001>();
        return new MbusIntView001(m_mbus, parent);
    case FeatureIdEnum::featureProfibusIntView001:
        if (!m_profibus)
            m_profibus = std::make_shared<ProfibusIntServiceImpl001>();
        return new ProfibusIntView001(m_profibus, parent);
    case FeatureIdEnum::featureModbusTcp001:
        return ethernetBlock(parent);
    default:
        // Features this tab does not build give no view.
        return nullptr;
    }
}

QWidget *ConfigInterfacePage::ethernetBlock(QWidget *parent)
{
    // Both services are created lazily, like those in featureView, and survive rebuilding the
    // block.
    if (!m_ethernet)
        m_ethernet = std::make_shared<EthernetIntServiceImpl001>();
    if (!m_modbusTcp)
        m_modbusTcp = std::make_shared<ModbusTcpIntServiceImpl001>(m_scope.communicationService());
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("EthernetBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    // The section's expansion follows the navigation flag under this key, so it shares state with
    // "Expand All" and the reset on leaving.
    auto *general = new ValueListenExpandSection(QStringLiteral("General"), m_navigation.expandFlag(ethernetGeneralKey), block);
    general->setObjectName(QStringLiteral("ethernetGeneralSection"));
    // Each factory holds its own copy of the shared pointer, so every view it makes works on the
    // same service.
    general->setContentFactory([service = m_ethernet]() -> QWidget * { return new EthernetIntView001(service); });
    auto *tcp = new ValueListenExpandSection(QStringLiteral("Modbus TCP"), m_navigation.expandFlag(ethernetModbusTcpKey), block);
    tcp->setObjectName(QStringLiteral("ethernetModbusTcpSection"));
    tcp->setContentFactory([service = m_modbusTcp]() -> QWidget * { return new ModbusTcpIntView001(service); });
    column->addWidget(general);
    column->addWidget(tcp);
    return block;
}
