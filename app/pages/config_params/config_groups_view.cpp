/*
 * Builds one expandable section per group that has parameters or features, and registers each with
 * the navigation state. Parameter sections react to their expand flag by queueing a load. A single
 * detached coroutine, `runLoads`, works through the queue: it marks the running group, compares a
 * per-group generation counter to drop stale results, and installs either a
 * `DynamicParamGroupView` or a failure body. `showBody` swaps a section's content, and
 * `onParamSaved` forwards each save to the loaded views that depend on the saved id. The
 * destructor disconnects every flag, then collapses them all.
 */
#include "pages/config_params/config_groups_view.h"

#include "pages/config_params/dynamic_param_group_view.h"
#include "models/configuration/config_navigation_state.h"

#include "global_logger/global_logger.h"
#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

bool hasParams(const Config &group)
{
    // A group has parameters only when the optional list is present and not empty.
    return group.params && !group.params->isEmpty();
}

bool hasFeatures(const Config &group)
{
    return group.feature && !group.feature->isEmpty();
}

} // namespace

ConfigGroupsView::ConfigGroupsView(QList<Config> groups, CommunicationService &comserv,
                                   ConfigNavigationState &navigation, ObservableBool *pageFlag,
                                   FeatureViewBuilder featureViews, QWidget *parent)
    : QWidget(parent), m_groups(std::move(groups)), m_comserv(comserv), m_navigation(navigation),
      m_pageFlag(pageFlag), m_featureViews(std::move(featureViews))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    QStringList names;
    for (const Config &group : m_groups)
        names << group.name;
    // Navigation receives every group name, including groups that get no section.
    m_navigation.setNavigationGroupNames(names);

    for (const Config &group : m_groups) {
        // Such groups get no section, so `section()` returns nullptr for them.
        if (!hasParams(group) && !hasFeatures(group))
            continue;
        ObservableBool *flag = m_navigation.expandFlag(group.name);
        auto *section = new ValueListenExpandSection(group.name, flag, this);
        section->setObjectName(group.name);
        m_sections.insert(group.name, section);
        // The section carries its group's key: "Jump To Section" opens and scrolls to it.
        m_navigation.attachSection(group.name, section);
        m_column->addWidget(section);
        if (hasParams(group)) {
            connect(flag, &ObservableBool::changed, this,
                    [this, name = group.name](bool expanded) { onGroupFlag(name, expanded); });
            // A flag that is already true is handled here directly, so the section loads without
            // waiting for a change.
            if (flag->value())
                onGroupFlag(group.name, true);
        } else {
            // The feature list is copied by value into the factory, which no longer depends on
            // `m_groups`.
            const QList<FeatureConfig> features = *group.feature;
            section->setContentFactory([this, features]() -> QWidget * {
                auto *body = new QWidget;
                auto *column = new QVBoxLayout(body);
                column->setContentsMargins(0, 0, 0, 0);
                for (const FeatureConfig &feature : features) {
                    // A missing builder, or a builder that returns nullptr, adds nothing for that
                    // feature.
                    if (QWidget *view = m_featureViews ? m_featureViews(featureIdFromLabel(feature.name), body) : nullptr)
                        column->addWidget(view);
                }
                return body;
            });
        }
    }
    m_column->addStretch(1);

    if (m_pageFlag)
        connect(m_pageFlag, &ObservableBool::changed, this, [this](bool expanded) {
            // The groups in file order (their loads queue in that order), then every other
            // flag of the page, such as the sections inside a feature (Ethernet).
            for (const Config &group : m_groups)
                m_navigation.expandFlag(group.name)->setValue(expanded);
            for (ObservableBool *flag : m_navigation.flags())
                flag->setValue(expanded);
        });
}

ConfigGroupsView::~ConfigGroupsView()
{
    // Closing: no listener hears the flags any more, and the page opens collapsed next time.
    for (ObservableBool *flag : m_navigation.flags())
        disconnect(flag, nullptr, this, nullptr);
    if (m_pageFlag)
        disconnect(m_pageFlag, nullptr, this, nullptr);
    // The flags are reset only after disconnecting, so this dying view runs none of its own
    // handlers.
    for (ObservableBool *flag : m_navigation.flags())
        flag->setValue(false);
    if (m_pageFlag)
        m_pageFlag->setValue(false);
}

QList<ValueListenExpandSection *> ConfigGroupsView::sections() const
{
    QList<ValueListenExpandSection *> list;
    for (const Config &group : m_groups) {
        if (auto *section = m_sections.value(group.name))
            list << section;
    }
    return list;
}

DynamicParamGroupView *ConfigGroupsView::loadedView(const QString &group) const
{
    return m_views.value(group);
}

bool ConfigGroupsView::isLoading(const QString &group) const
{
    // Loading covers both the group being loaded now and groups still waiting in the queue.
    return m_running == group || m_queue.contains(group);
}

void ConfigGroupsView::onGroupFlag(const QString &group, bool expanded)
{
    if (expanded) {
        if (!m_views.value(group))
            queueLoad(group);
        return;
    }
    // Collapsed: the view and its edits go; a load still running is dropped when it ends.
    ++m_generation[group];
    m_queue.removeAll(group);
    m_failures.remove(group);
    showBody(group, Body::empty);
}

void ConfigGroupsView::queueLoad(const QString &group)
{
    m_failures.remove(group);
    // A group already queued or running is not queued twice.
    if (!isLoading(group))
        m_queue << group;
    showBody(group, Body::waiting);
    pump();
}

void ConfigGroupsView::retry(const QString &group)
{
    if (m_navigation.expandFlag(group)->value())
        queueLoad(group);
}

void ConfigGroupsView::pump()
{
    // Only one runner exists at a time, because every load goes over the same link.
    if (m_loaderRunning || m_queue.isEmpty())
        return;
    m_loaderRunning = true;
    // The `QPointer` lets the coroutine notice that the view was destroyed during an await.
    runDetached(runLoads(QPointer<ConfigGroupsView>(this)));
}

QCoro::Task<> ConfigGroupsView::runLoads(QPointer<ConfigGroupsView> self)
{
    while (self && !self->m_queue.isEmpty()) {
        const QString name = self->m_queue.takeFirst();
        // Captured before the await for the stale check afterwards.
        const int generation = self->m_generation.value(name);
        Config group;
        // When names repeat, the last match wins. When none matches, a default `Config` is loaded.
        for (const Config &g : self->m_groups) {
            if (g.name == name)
                group = g;
        }
        self->m_running = name;
        // Every started load is recorded, including retries and loads that are later dropped.
        self->m_loadOrder << name;
        CommunicationService *comserv = &self->m_comserv;
        std::shared_ptr<DynamicParamViewModel> vm;
        QString failure;
        try {
            auto load = loadGroupData(group, comserv);
            vm = (co_await std::move(load)).viewModel;
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // The view is gone, so no member may be touched and the runner simply ends.
        if (!self)
            co_return;
        self->m_running.clear();
        if (generation != self->m_generation.value(name) || !self->m_navigation.expandFlag(name)->value()) {
            // Dropped loads still emit `groupSettled`, so listeners are told about every dequeued
            // group.
            emit self->groupSettled(name);
            continue; // collapsed meanwhile: dropped
        }
        if (!failure.isEmpty()) {
            GlobalLogger::error(QStringLiteral("Loading the group %1 failed").arg(name), failure);
            self->m_failures.insert(name, failure);
            // The failure is stored before `showBody`, which reads its text from `m_failures`.
            self->showBody(name, Body::failed);
        } else {
            ConfigGroupsView *view = self.data();
            // Saves in this group reach `onParamSaved`, which refreshes the dependent views of
            // other groups.
            connect(vm.get(), &DynamicParamViewModel::paramSaved, view, &ConfigGroupsView::onParamSaved);
            auto *groupView = new DynamicParamGroupView(vm);
            self->m_views.insert(name, groupView);
            if (auto *section = self->m_sections.value(name))
                section->setContent(groupView);
        }
        emit self->groupSettled(name);
    }
    // Clearing the flag lets the next `pump` start a new runner.
    if (self)
        self->m_loaderRunning = false;
}

void ConfigGroupsView::showBody(const QString &group, Body body)
{
    ValueListenExpandSection *section = m_sections.value(group);
    if (!section)
        return;
    // Any body change forgets the group's loaded view, so `loadedView` returns nullptr until a
    // load succeeds again.
    m_views.remove(group);
    switch (body) {
    case Body::empty:
    case Body::loaded:
        section->setContent(nullptr);
        break;
    case Body::waiting: {
        auto *busy = new QProgressBar;
        // A range of 0 to 0 makes `QProgressBar` show an indeterminate busy indicator.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumWidth(240);
        busy->setAccessibleName(L("Reading from the sensor..."));
        section->setContent(busy);
        break;
    }
    case Body::failed: {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        auto *text = new QLabel(L("Reading from the sensor failed: %1").arg(m_failures.value(group)), box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        auto *retryButton = new QPushButton(L("Retry"), box);
        retryButton->setAccessibleName(L("Retry"));
        retryButton->setObjectName(QStringLiteral("retryButton"));
        column->addWidget(text);
        column->addWidget(retryButton, 0, Qt::AlignHCenter);
        // "Retry" re-queues the load only while the section is still expanded.
        connect(retryButton, &QPushButton::clicked, this, [this, group] { retry(group); });
        section->setContent(box);
        break;
    }
    }
}

void ConfigGroupsView::onParamSaved(const QString &id)
{
    // Views already deleted leave null pointers, which are skipped. A view refreshes only when its
    // model depends on the saved id, and that can include the group that saved.
    for (const QPointer<DynamicParamGroupView> &view : std::as_const(m_views)) {
        if (view && view->viewModel().dependsOn(id))
            runDetached(view->sharedViewModel()->refreshAfterSave(id));
    }
}
