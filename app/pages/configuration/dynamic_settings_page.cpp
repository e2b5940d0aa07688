#include "pages/configuration/dynamic_settings_page.h"

#include "pages/config_params/config_groups_view.h"
#include "pages/configuration/settings_feature_views.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"

#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QCoro::Task<> readKeepAlive(SensorInterfacePtr iface)
{
    try {
        auto read = iface->getFloat(DynamicSettingsPage::keepAliveAddress);
        co_await std::move(read);
    } catch (const std::exception &) {
        // Only keeps the link busy: a failure is of no interest.
    }
}

} // namespace

DynamicSettingsPage::DynamicSettingsPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                         QWidget *parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("DynamicSettingsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_groups = new ConfigGroupsView(
        *scope.qrSensor().paramSettings, scope.communicationService(), navigation, pageFlag,
        [this](FeatureIdEnum feature, QWidget *parent) { return buildSettingsFeatureView(feature, m_scope, parent); },
        this);
    column->addWidget(m_groups);
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(keepAliveIntervalMs);
    connect(m_keepAlive, &QTimer::timeout, this, &DynamicSettingsPage::keepAlive);
    m_keepAlive->start();
}

DynamicSettingsPage::~DynamicSettingsPage() = default;

void DynamicSettingsPage::keepAlive()
{
    CommunicationService &comserv = m_scope.communicationService();
    if (comserv.isBluetooth().value_or(false))
        return;
    if (SensorInterfacePtr iface = comserv.currentInterface())
        runDetached(readKeepAlive(std::move(iface)));
}
