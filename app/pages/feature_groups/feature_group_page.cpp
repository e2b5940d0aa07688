/*
 * Builds the shared frame of settings groups and feature groups and, when a page asks for it,
 * first works out which features to show. The constructor starts the keep-alive reader and queues
 * either retry or a direct showGroups. retry shows a busy bar and runs prepare detached; prepare
 * awaits the spec's visibleFeatures and ends in showGroups or showFailure. m_status holds the one
 * progress or failure widget on show and is deleted before the next is made, while m_preparing and
 * m_groups make retry do nothing during a pass or once the sections exist.
 */
#include "pages/feature_groups/feature_group_page.h"

#include "pages/config_params/config_groups_view.h"
#include "shared/app_scope.h"
#include "shared/keep_alive_reader.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "visibility_helper/visibility_helper.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


// Reads one parameter at a time, awaiting each read before the next feature is looked at. A group
// without feature entries is skipped, and so is a group whose features all test hidden; either is
// then missing from the result.
QCoro::Task<FeatureGroupPage::VisibleFeatures> evaluateVisibleFeatures(QList<Config> groups, SensorInterfacePtr iface)
{
    FeatureGroupPage::VisibleFeatures visible;
    for (const Config &group : groups) {
        if (!group.feature || group.feature->isEmpty())
            continue;
        QList<FeatureConfig> shown;
        for (const FeatureConfig &feature : *group.feature) {
            if (!feature.isVisible) {
                shown << feature;
                continue;
            }
            std::optional<ParaValue> value;
            const std::optional<Parameter> tested = VisibilityHelper::testedParameter(feature.isVisible);
            // Without a tested parameter or without an interface, the rule is evaluated with no
            // value and its own outcome decides.
            if (tested && iface) {
                auto read = iface->getPara(*tested);
                value = co_await std::move(read);
            }
            if (VisibilityHelper::evaluate(*feature.isVisible, value))
                shown << feature;
        }
        if (!shown.isEmpty())
            visible.insert(group.name, shown);
    }
    co_return visible;
}

FeatureGroupPage::FeatureGroupPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                                   Spec spec, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_pageFlag(pageFlag), m_navigation(navigation), m_spec(std::move(spec))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_keepAlive = new KeepAliveReader(m_scope.communicationService(), this);
    m_keepAlive->start();
    // After construction: a page built on the frame has its members before its first
    // feature view is asked for.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Without visibleFeatures the groups show at once; the empty map is not consulted,
            // because showGroups only filters when visibleFeatures is set.
            if (m_spec.visibleFeatures)
                retry();
            else
                showGroups({});
        },
        Qt::QueuedConnection);
}

FeatureGroupPage::~FeatureGroupPage() = default;

void FeatureGroupPage::retry()
{
    // A second Retry click while a pass runs, or any call once the sections exist, starts nothing.
    if (m_preparing || m_groups)
        return;
    m_preparing = true;
    m_failure.clear();
    // Drops the failure box of an earlier attempt; m_status is null on the first call.
    delete m_status;
    auto *busy = new QProgressBar(this);
    // A range of 0..0 makes the bar an indefinite busy indicator.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(240);
    busy->setAccessibleName(L("Reading from the sensor..."));
    m_status = busy;
    m_column->addWidget(busy, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The guarded pointer lets prepare notice that the page was destroyed while it waited.
    runDetached(prepare(QPointer<FeatureGroupPage>(this)));
}

QCoro::Task<> FeatureGroupPage::prepare(QPointer<FeatureGroupPage> self)
{
    VisibleFeatures visible;
    QString failure;
    try {
        auto evaluate = self->m_spec.visibleFeatures();
        visible = co_await std::move(evaluate);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // If the page went away during the await, the result is dropped.
    if (!self)
        co_return;
    // Cleared before either outcome is shown, so the Retry button's call to retry can start a new
    // pass.
    self->m_preparing = false;
    if (!failure.isEmpty())
        self->showFailure(failure);
    else
        self->showGroups(visible);
}

void FeatureGroupPage::showFailure(const QString &failure)
{
    GlobalLogger::error(QStringLiteral("Reading the visibility of the features failed"), failure);
    m_failure = failure;
    delete m_status;
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    auto *text = new QLabel(L("Reading from the sensor failed: %1").arg(failure), box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    auto *retryButton = new QPushButton(L("Retry"), box);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    retryButton->setAccessibleName(L("Retry"));
    connect(retryButton, &QPushButton::clicked, this, &FeatureGroupPage::retry);
    column->addWidget(text);
    column->addWidget(retryButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_status = box;
    m_column->addWidget(box);
    emit ready();
}

void FeatureGroupPage::showGroups(const VisibleFeatures &visible)
{
    delete m_status;
    // Filters a copy, so m_spec.groups keeps every feature.
    QList<Config> groups = m_spec.groups;
    if (m_spec.visibleFeatures) {
        // Hidden features take no room; a group without visible ones shows no section.
        for (Config &group : groups) {
            // Only groups with feature entries are replaced, and one missing from the map gets an
            // empty list. A group of three features with one visible keeps that one; a group with
            // none visible keeps none.
            if (group.feature)
                group.feature = visible.value(group.name);
        }
    }
    // Setting m_groups here is what makes any later retry return at once.
    m_groups = new ConfigGroupsView(groups, m_scope.communicationService(), m_navigation, m_pageFlag,
                                    m_spec.featureView, this);
    m_column->addWidget(m_groups);
    emit ready();
}
