/*
 * Builds the Output tab on the shared feature-group frame and owns the read of the analog output
 * settings. Construction creates the services once, makes the two expand flags and starts the
 * read. readAnalog moves the page through reading, ready or unavailable and emits analogChanged
 * each time. Each AnalogBlock follows that signal and swaps its upper part for a busy bar, a
 * Configuration section built from the read model, or a notice that offers Retry when a read
 * failed. The test section below stays in place in every state.
 */
#include "pages/config_output/config_output_page.h"

#include "models/configuration/config_navigation_state.h"
#include "service/output/output_services.h"
#include "shared/app_scope.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "rq_interface/rq_interface.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<Config> outputGroups(AppScope &scope)
{
    // Copies the sensor's output groups; when none were read the list is empty.
    const auto &groups = scope.qrSensor().outputSettings;
    return groups ? QList<Config>(*groups) : QList<Config>();
}

bool hasAnalogBlock(std::optional<DeviceFamilyEnum> family)
{
    // A family that was never read counts as unknown and gets no analog read.
    switch (family.value_or(DeviceFamilyEnum::unknown)) {
    case DeviceFamilyEnum::RQ:
    case DeviceFamilyEnum::RK:
    case DeviceFamilyEnum::RW:
    case DeviceFamilyEnum::RY:
    case DeviceFamilyEnum::RJ:
        return true;
    default:
        return false;
    }
}

// The analog block: the configuration part, which follows the page's read, and the test.
class AnalogBlock : public QWidget {
public:
    // The state-dependent part lives in m_part above the test section, and only that part is
    // replaced on each change.
    AnalogBlock(ConfigOutputPage *page, ObservableBool *configurationFlag, ObservableBool *testFlag,
                std::shared_ptr<AnaOutConfigServiceImpl001> config, std::shared_ptr<AnaOutTestServiceImpl001> test,
                QWidget *parent)
        : QWidget(parent), m_page(page), m_configurationFlag(configurationFlag), m_config(std::move(config))
    {
        setObjectName(QStringLiteral("AnalogBlock"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_part = new QVBoxLayout;
        m_part->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_part);
        auto *testSection = new ValueListenExpandSection(QStringLiteral("Test 4-20mA"), testFlag, this);
        testSection->setObjectName(QStringLiteral("analogTestSection"));
        // The test view is only built when the section's factory is called, and that factory holds
        // the test service by value.
        testSection->setContentFactory([test]() -> QWidget * { return new AnaOutTestView001(test); });
        column->addWidget(testSection);
        // Every state change rebuilds the part. The first call shows the page's current state,
        // which may already be ready from an earlier read.
        connect(page, &ConfigOutputPage::analogChanged, this, &AnalogBlock::showPart);
        showPart();
    }

private:
    void showPart()
    {
        // m_shown is a QPointer, so a widget already destroyed reads as null and the delete does
        // nothing.
        delete m_shown;
        QWidget *shown = nullptr;
        switch (m_page->analogState()) {
        case ConfigOutputPage::AnalogState::reading: {
            auto *busy = new QProgressBar(this);
            // A range of 0..0 makes the bar indeterminate.
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setMaximumWidth(240);
            busy->setAccessibleName(L("Reading from the sensor..."));
            shown = busy;
            break;
        }
        case ConfigOutputPage::AnalogState::ready: {
            auto *section = new ValueListenExpandSection(L("Configuration"), m_configurationFlag, this);
            section->setObjectName(QStringLiteral("analogConfigurationSection"));
            // The factory holds the service and the model pointer current in this state, and it
            // runs when the section opens.
            section->setContentFactory([config = m_config, model = m_page->analogModel()]() -> QWidget * {
                return new AnaOutConfigView001(config, model);
            });
            shown = section;
            break;
        }
        case ConfigOutputPage::AnalogState::unavailable:
            shown = unavailable();
            break;
        }
        m_shown = shown;
        // Only the busy bar is centred; the section and the notice take the full width.
        m_part->addWidget(shown, 0, m_page->analogState() == ConfigOutputPage::AnalogState::reading ? Qt::AlignHCenter
                                                                                                     : Qt::Alignment());
    }

    QWidget *unavailable()
    {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("analogUnavailable"));
        auto *column = new QVBoxLayout(box);
        auto *text = new QLabel(L("No analog configuration available"), box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        // The failure text is empty when no read was made, which is the case for a family without
        // the block, so no Retry is offered.
        const QString failure = m_page->analogFailure();
        if (!failure.isEmpty()) {
            // A read that failed can be tried again; a sensor without the block cannot.
            auto *reason = new QLabel(L("Reading from the sensor failed: %1").arg(failure), box);
            reason->setWordWrap(true);
            reason->setAlignment(Qt::AlignCenter);
            column->addWidget(reason);
            auto *retry = new QPushButton(L("Retry"), box);
            retry->setObjectName(QStringLiteral("retryButton"));
            retry->setAccessibleName(L("Retry"));
            // Through the QPointer, a click after the page is gone does nothing.
            QPointer<ConfigOutputPage> page = m_page;
            connect(retry, &QPushButton::clicked, this, [page] {
                if (page)
                    page->retryAnalog();
            });
            column->addWidget(retry, 0, Qt::AlignHCenter);
        }
        return box;
    }

    QPointer<ConfigOutputPage> m_page;
    QPointer<ObservableBool> m_configurationFlag;
    std::shared_ptr<AnaOutConfigServiceImpl001> m_config;
    QVBoxLayout *m_part;
    QPointer<QWidget> m_shown;
};

} // namespace

ConfigOutputPage::ConfigOutputPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                   QWidget *parent)
    : FeatureGroupPage(scope, pageFlag, navigation,
                       Spec{outputGroups(scope),
                            [this](FeatureIdEnum feature, QWidget *parent) { return featureView(feature, parent); },
                            {}},
                       parent),
      m_scope(scope), m_navigation(navigation)
{
    setObjectName(QStringLiteral("ConfigOutputPage"));
    // Flags of the analog block's sections, there from the start so that "Expand All" and
    // the reset on leaving reach them.
    navigation.expandFlag(configurationKey);
    // Each flag is looked up by its key, so the sections built later share the same flags.
    navigation.expandFlag(testKey);
    CommunicationService &comserv = scope.communicationService();
    // One instance of each service per page, shared by every view built for this tab.
    m_analogConfig = std::make_shared<AnaOutConfigServiceImpl001>(comserv);
    m_analogTest = std::make_shared<AnaOutTestServiceImpl001>(comserv);
    m_alarmOut = std::make_shared<AlarmOutServiceImpl001>(comserv);
    // The read starts at construction, so a block shown later may already find the state ready or
    // still reading.
    startAnalogRead();
}

ConfigOutputPage::~ConfigOutputPage() = default;

QWidget *ConfigOutputPage::featureView(FeatureIdEnum feature, QWidget *parent)
{
    switch (feature) {
    case FeatureIdEnum::featureAnaOut001:
        return analogBlock(parent);
    case FeatureIdEnum::featureAlarmOutView001:
        return new AlarmOutView001(m_alarmOut, parent);
    default:
        // A feature this page has no control for gets no view.
        return nullptr;
    }
}

QWidget *ConfigOutputPage::analogBlock(QWidget *parent)
{
    return new AnalogBlock(this, m_navigation.expandFlag(configurationKey), m_navigation.expandFlag(testKey),
                           m_analogConfig, m_analogTest, parent);
}

void ConfigOutputPage::retryAnalog()
{
    // No second read is started while one is running.
    if (m_analogState == AnalogState::reading)
        return;
    // Reset so that the retry gets its own repeat when it delivers nothing.
    m_retryDone = false;
    startAnalogRead();
}

void ConfigOutputPage::startAnalogRead()
{
    // State and failure are set before the signal, so listeners see the new state; the read then
    // runs detached with a QPointer.
    m_analogState = AnalogState::reading;
    m_analogFailure.clear();
    emit analogChanged();
    runDetached(readAnalog(QPointer<ConfigOutputPage>(this)));
}

QCoro::Task<> ConfigOutputPage::readAnalog(QPointer<ConfigOutputPage> self)
{
    std::optional<mA4_20> record;
    QString failure;
    // For a family outside the five, no read is made and both record and failure stay empty. The
    // first pass schedules a repeat, and the second ends as unavailable with no failure text, so
    // the notice shows no Retry.
    if (hasAnalogBlock(self->m_scope.qrSensor().family)) {
        try {
            // Only an RqInterface can be asked; any other interface ends as a failure text through
            // the exception.
            auto rq = std::dynamic_pointer_cast<RqInterface>(self->m_scope.communicationService().currentInterface());
            if (!rq)
                throw UnsupportedError(L("The %1 need a sensor of the RQ family.").arg(L("analog output settings")));
            auto read = rq->get4_20mASettings();
            record = co_await std::move(read);
            if (!record)
                failure = L("The analog output settings could not be read from the sensor.");
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    // The page can be destroyed during the await, and the QPointer is then null.
    if (!self)
        co_return;
    if (record) {
        // Reset after a success so that a later read gets its repeat again.
        self->m_retryDone = false;
        // The first settings read make the model; a save keeps it up to date.
        if (!self->m_analogModel)
            self->m_analogModel = std::make_shared<AnaOutConfigModel001>(anaOutConfigFromRecord(*record));
        self->m_analogState = AnalogState::ready;
        emit self->analogChanged();
        co_return;
    }
    if (!self->m_retryDone) {
        // Nothing delivered: one more read, after the progress has been drawn.
        self->m_retryDone = true;
        // The page is the timer's context, so the call is dropped if the page goes first; the
        // lambda checks again before reading.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                runDetached(readAnalog(self));
        });
        co_return;
    }
    // The notice shows the failure of the second pass, which is empty when no read was made.
    self->m_analogFailure = failure;
    self->m_analogState = AnalogState::unavailable;
    emit self->analogChanged();
}
