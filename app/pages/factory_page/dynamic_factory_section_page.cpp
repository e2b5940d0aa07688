/*
 * Builds one factory tab page as a zero-margin column: the groups view of the section's factory
 * groups, then the register tool on the Special tab of the internal edition, then a stretch.
 * Feature entries in the groups become views through buildFactoryFeatureView over the scope's
 * communication service. The navigation state, the expand flag and the keep-alive reader are child
 * objects of the page. The reader starts when the page is shown.
 */
#include "pages/factory_page/dynamic_factory_section_page.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/factory_page/factory_feature_views.h"
#include "pages/register_tool/modbus_register_tool_view.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "shared/keep_alive_reader.h"
#include "shared/texts.h"

#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "register_tool/modbus_register_tool_service_impl.h"
#include "sensor_config/config_manager.h"

#include <QVBoxLayout>

DynamicFactorySectionPage::DynamicFactorySectionPage(AppScope &scope, FactoryDynamicSection section, QWidget *parent)
    : QWidget(parent), m_section(section), m_navigation(new ConfigNavigationState(this)),
      m_registerToolExpanded(new ObservableBool(false, this)),
      m_keepAlive(new KeepAliveReader(scope.communicationService(), this))
{
    setObjectName(QStringLiteral("DynamicFactorySectionPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CommunicationService &comserv = scope.communicationService();
    ConfigGroupsView::Options options;
    // Holds a reference to the scope's communication service, so the scope must outlive this page
    // and every feature view it builds.
    options.featureViews = [&comserv](const FeatureConfig &feature, QWidget *parent) {
        return buildFactoryFeatureView(feature, comserv, parent);
    };
    options.sectionsForEmptyGroups = true;
    m_groups = new ConfigGroupsView(groupsOf(scope.qrSensor(), section), comserv, *m_navigation, nullptr,
                                    std::move(options), this);
    column->addWidget(m_groups);

    if (section == FactoryDynamicSection::special && FeaturePolicy::isInternalEdition()) {
        m_registerTool = new ValueListenExpandSection(QString(), m_registerToolExpanded, this);
        m_registerTool->setObjectName(QStringLiteral("registerToolSection"));
        ConfigManager *catalogue = &scope.configManager();
        // Each call builds a new tool view with its own service object. The factory captures the
        // service by reference and the config manager by pointer, so both must outlive the
        // section.
        m_registerTool->setContentFactory([&comserv, catalogue]() -> QWidget * {
            return new ModbusRegisterToolView001(
                std::make_shared<ModbusRegisterToolServiceImpl001>(comserv, *catalogue));
        });
        // The section is created without a title; bindTexts sets it, so the title follows a change
        // of language.
        bindTexts(m_registerTool, [section = m_registerTool] { section->setTitle(L("Modbus Register Tool")); });
        column->addWidget(m_registerTool);
    }
    column->addStretch(1);
}

// These explicit deletes run before QWidget's destructor frees the remaining children. Deleting a
// null m_registerTool does nothing.
DynamicFactorySectionPage::~DynamicFactorySectionPage()
{
    // The sections close while their expand flags still live.
    delete m_groups;
    delete m_registerTool;
}

// Returns a copy of the sensor's list. Each of the four pointers is dereferenced without a check,
// so it must be set. A value outside the four cases gives an empty list.
QList<Config> DynamicFactorySectionPage::groupsOf(const QrSensor &sensor, FactoryDynamicSection section)
{
    switch (section) {
    case FactoryDynamicSection::settings: return *sensor.settingsFactory;
    case FactoryDynamicSection::calibr: return *sensor.calibrFactory;
    case FactoryDynamicSection::interface: return *sensor.interfaceFactory;
    case FactoryDynamicSection::special: return *sensor.specialFactory;
    }
    return {};
}

// A page shown again does not restart a reader that is already running. Nothing here stops the
// reader when the page is hidden.
void DynamicFactorySectionPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_keepAlive->isActive())
        m_keepAlive->start();
}
