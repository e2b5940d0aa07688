/*
 * Builds the Settings tab as a single column holding a ConfigGroupsView. That view gets the
 * sensor's settings groups, the communication service, the tab's navigation state and its expand
 * flag. The tab's own view model lives as long as the page does. Feature groups are turned into
 * widgets by a callback into buildSettingsFeatureView.
 */
#include "pages/configuration/dynamic_settings_page.h"

#include "pages/config_params/config_groups_view.h"
#include "pages/configuration/settings_feature_views.h"
#include "pages/configuration/settings_tab_vm.h"
#include "shared/app_scope.h"

#include "qr_sensor/qr_sensor.h"

#include <QVBoxLayout>

DynamicSettingsPage::DynamicSettingsPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                         QWidget *parent)
    : PageBase(parent), m_scope(scope), m_vm(new SettingsTabVm(scope.communicationService(), this))
{
    setObjectName(QStringLiteral("DynamicSettingsPage"));
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback captures this for m_scope, so the groups view builds each feature widget using
    // this page's scope.
    m_groups = new ConfigGroupsView(
        *scope.qrSensor().paramSettings, scope.communicationService(), navigation, pageFlag,
        [this](FeatureIdEnum feature, QWidget *parent) { return buildSettingsFeatureView(feature, m_scope, parent); },
        this);
    column->addWidget(m_groups);
}

DynamicSettingsPage::~DynamicSettingsPage() = default;
