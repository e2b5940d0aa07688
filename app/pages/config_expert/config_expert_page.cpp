/*
 * Fills the expert configuration page with the expert feature groups the connected sensor reports.
 * FeatureGroupPage asks featureView() for one widget per feature: an embedded view, or a row
 * holding a single action button. Restart and factory reset run as detached coroutines. Each one
 * puts the sensor into factory mode, sends its command, tries to leave factory mode only when the
 * command failed after entry, and then reports the outcome. Because the page can close or be
 * destroyed while a coroutine waits, each step after a wait checks a QPointer to the page and
 * canAct() first.
 */
#include "pages/config_expert/config_expert_page.h"

#include "pages/advanced_service/advanced_service_view.h"
#include "pages/config_expert/controls/param_exp_001.h"
#include "service/expert/expert_services.h"
#include "shared/app_scope.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"

#include <QHBoxLayout>

using namespace std::chrono_literals;

namespace {

QList<Config> expertGroups(AppScope &scope)
{
    // Empty when the sensor reports no expert settings.
    const auto &groups = scope.qrSensor().expertSettings;
    return groups ? QList<Config>(*groups) : QList<Config>();
}

// After `entered` factory mode and a failed command, the sensor is not left in factory mode.
QCoro::Task<> leaveFactoryMode(SensorInterfacePtr iface)
{
    try {
        co_await iface->quitFactoryMode();
    } catch (const std::exception &error) {
        // The error is only logged, so it cannot replace the failure of the command itself.
        GlobalLogger::warn(QStringLiteral("Leaving factory mode failed: %1").arg(errorText(error)));
    }
}

// Factory mode, then the command; the error text of a failure (empty when it went through).
QCoro::Task<QString> inFactoryMode(SensorInterfacePtr iface, bool factoryDefaults)
{
    // Only when setFactoryMode() succeeded is there a factory mode to leave after a failure.
    bool entered = false;
    QString failure;
    try {
        co_await iface->setFactoryMode();
        entered = true;
        if (factoryDefaults)
            co_await iface->setFactoryDefaults();
        else
            co_await iface->resetDevice();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // After a successful command, quitFactoryMode() is not sent.
    if (!failure.isEmpty() && entered)
        co_await leaveFactoryMode(iface);
    co_return failure;
}

} // namespace

ConfigExpertPage::ConfigExpertPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                   QWidget *parent)
    : FeatureGroupPage(scope, pageFlag, navigation,
                       Spec{expertGroups(scope),
                            [this](FeatureIdEnum feature, QWidget *parent) { return featureView(feature, parent); },
                            {}},
                       parent),
      m_scope(scope)
{
    setObjectName(QStringLiteral("ConfigExpertPage"));
}

ConfigExpertPage::~ConfigExpertPage()
{
    // From here on canAct() is false.
    m_disposed = true;
}

QString ConfigExpertPage::factoryResetQuestion()
{
    return L("Reset Device settings to factory defaults.\n\nOnly press OK if you know the impact!!\nDevice will be "
             "reset! Please reconnect!");
}

bool ConfigExpertPage::canAct() const
{
    // A hidden page starts no action and shows no result.
    return !m_disposed && isVisible();
}

QPushButton *ConfigExpertPage::actionButton(const char *englishCaption, const char *name, QWidget *parent)
{
    // The button sits left-aligned in a row widget, and a stretch keeps it at its own width.
    // Callers return parentWidget(), meaning this row, as the feature's view.
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *button = new ButtonFilledCommon(L(englishCaption), box);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(L(englishCaption));
    row->addWidget(button, 0, Qt::AlignLeft);
    row->addStretch(1);
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    return button;
}

QWidget *ConfigExpertPage::featureView(FeatureIdEnum feature, QWidget *parent)
{
    CommunicationService &comserv = m_scope.communicationService();
    switch (feature) {
    case FeatureIdEnum::featureGeneralExpView001:
        return new GeneralExpView001(std::make_shared<GeneralExpServiceImpl001>(comserv), parent);
    case FeatureIdEnum::featureParamExpView001:
        return new ParamExpView001(comserv, parent);
    case FeatureIdEnum::featureKeypadCalibrExpView001:
        return new KeypadCalibrExpView001(std::make_shared<KeypadCalibrExpServiceImpl001>(), parent);
    case FeatureIdEnum::featureResetToFactoryDefaults001: {
        QPushButton *button = actionButton("Factory Reset", "factoryResetButton", parent);
        // runDetached starts the coroutine without waiting for it; the click handler returns at
        // once.
        connect(button, &QPushButton::clicked, this, [this] { runDetached(setFactoryDefaults()); });
        return button->parentWidget();
    }
    case FeatureIdEnum::featureRestartSensor001: {
        QPushButton *button = actionButton("Restart", "restartButton", parent);
        connect(button, &QPushButton::clicked, this, [this] { runDetached(restartSensor()); });
        return button->parentWidget();
    }
    case FeatureIdEnum::featureCalibrateDirection001: {
        QPushButton *button = actionButton("Calibrate", "calibrateDirectionButton", parent);
        connect(button, &QPushButton::clicked, this, [this] { calibrateDirection(); });
        return button->parentWidget();
    }
    case FeatureIdEnum::featureAdvancedServiceView001:
        return new AdvancedServiceView(parent);
    default:
        // Features not handled here get no widget.
        return nullptr;
    }
}

QCoro::Task<> ConfigExpertPage::report(QPointer<ConfigExpertPage> self, QString failure, QString success)
{
    // The page may have been destroyed or hidden while the sensor command ran.
    if (!self || !self->canAct())
        co_return;
    if (failure.isEmpty()) {
        // Success is a notice that disappears after 4 s. A failure waits for the user to close the
        // alert.
        NoticeWidget::show(self, success, NoticeWidget::Kind::success, 4s);
        co_return;
    }
    const QString title = L("Error");
    const QString ok = L("OK");
    co_await AlertInfo::show(self, failure, title, ok);
}

QCoro::Task<> ConfigExpertPage::restartSensor()
{
    if (!canAct())
        co_return;
    // Without a current interface the click does nothing and shows no message.
    SensorInterfacePtr iface = m_scope.communicationService().currentInterface();
    if (!iface)
        co_return;
    QPointer<ConfigExpertPage> self(this);
    LoadingDialog::show(this, L("Restarting sensor.."));
    auto run = inFactoryMode(iface, false);
    const QString failure = co_await std::move(run);
    // The loading dialog is hidden before the page is checked, so it closes even when the page is
    // gone.
    LoadingDialog::hide();
    co_await report(self, failure, L("Sensor restarted!"));
}

QCoro::Task<> ConfigExpertPage::setFactoryDefaults()
{
    if (!canAct())
        co_return;
    QPointer<ConfigExpertPage> self(this);
    const QString title = L("Reset to Factory Defaults");
    const QString question = factoryResetQuestion();
    const QString ok = L("OK");
    const QString cancel = L("Cancel");
    auto ask = AlertConfirm::show(this, title, question, ok, cancel);
    // Cancel, a dismissed dialog or a page that closed meanwhile all stop here, before anything is
    // sent.
    const std::optional<bool> answer = co_await std::move(ask);
    if (!answer.value_or(false) || !self || !self->canAct())
        co_return;
    // The interface is read after the question, so the one current when OK is pressed is used.
    SensorInterfacePtr iface = m_scope.communicationService().currentInterface();
    if (!iface)
        co_return;
    LoadingDialog::show(this, L("Resetting device.."));
    auto run = inFactoryMode(iface, true);
    const QString failure = co_await std::move(run);
    LoadingDialog::hide();
    co_await report(self, failure, L("Device reset to factory defaults!"));
}

void ConfigExpertPage::calibrateDirection()
{
    // Like the other actions, nothing happens while the page is hidden or being destroyed.
    if (!canAct())
        return;
    // No sensor offers a direction calibration to this program: nothing is sent, and the
    // user is told so instead of being shown a calibration that never happened.
    NoticeWidget::show(this, L("Direction calibration is not available: nothing was sent to the sensor."),
                       NoticeWidget::Kind::info, 4s);
}
