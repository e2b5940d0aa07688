#pragma once

#include "sensor_config/catalog_enums.h"
#include "sensor_config/sensor_configuration.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class CommunicationService;
class ConfigNavigationState;
class DynamicParamGroupView;
class DynamicParamViewModel;
class ObservableBool;
class QVBoxLayout;
class ValueListenExpandSection;

// The settings groups of one configuration page as collapsible sections, in file order,
// bound to the page's navigation state: what the Settings, Output, Interface and Expert
// tabs and the factory sections share.
//
// A group with parameters becomes a parameter section: expanding it queues the group's
// load, and the loads run one after another over the one link ("Expand All" too), each
// section showing its progress until its turn has come and gone; the loaded view is kept
// until the section is collapsed. A load that ends after its section was collapsed is
// dropped; a failed load says so in the section with "Retry". A group with features
// becomes a feature section whose views the page makes (on each opening). A group with
// neither shows nothing, unless the page asks for its (empty) section.
//
// A save in one group evaluates the rules and units that name the saved parameter again
// in every loaded group. Closing (the destructor) collapses every section and the page flag.
class ConfigGroupsView : public QWidget {
    Q_OBJECT
public:
    using FeatureViewBuilder = std::function<QWidget *(FeatureIdEnum feature, QWidget *parent)>;
    // The view of one feature entry as the file names it (nullptr: the entry shows nothing).
    using FeatureEntryViewBuilder = std::function<QWidget *(const FeatureConfig &feature, QWidget *parent)>;
    struct Options {
        FeatureEntryViewBuilder featureViews;
        // A group with neither parameters nor features shows its titled section, which
        // stays empty when opened.
        bool sectionsForEmptyGroups = false;
    };

    ConfigGroupsView(QList<Config> groups, CommunicationService &comserv, ConfigNavigationState &navigation,
                     ObservableBool *pageFlag, FeatureViewBuilder featureViews, QWidget *parent = nullptr);
    ConfigGroupsView(QList<Config> groups, CommunicationService &comserv, ConfigNavigationState &navigation,
                     ObservableBool *pageFlag, Options options, QWidget *parent = nullptr);
    ~ConfigGroupsView() override;

    // The section of a group (nullptr for a group that shows nothing).
    ValueListenExpandSection *section(const QString &group) const { return m_sections.value(group); }
    QList<ValueListenExpandSection *> sections() const;
    DynamicParamGroupView *loadedView(const QString &group) const;
    bool isLoading(const QString &group) const;
    QString failure(const QString &group) const { return m_failures.value(group); }
    // Groups whose loads have been asked for, in the order they run.
    QStringList loadOrder() const { return m_loadOrder; }

    // Loads a group again after a failure (what "Retry" does).
    void retry(const QString &group);

signals:
    // A group finished loading (or failing); for tests and tools.
    void groupSettled(const QString &group);

private:
    enum class Body { empty, waiting, loaded, failed };

    void onGroupFlag(const QString &group, bool expanded);
    void queueLoad(const QString &group);
    void pump();
    static QCoro::Task<> runLoads(QPointer<ConfigGroupsView> self);
    void showBody(const QString &group, Body body);
    void onParamSaved(const QString &id);

    QList<Config> m_groups;
    CommunicationService &m_comserv;
    ConfigNavigationState &m_navigation;
    QPointer<ObservableBool> m_pageFlag;
    FeatureEntryViewBuilder m_featureViews;
    QVBoxLayout *m_column;
    QHash<QString, ValueListenExpandSection *> m_sections;
    QHash<QString, QPointer<DynamicParamGroupView>> m_views;
    QHash<QString, QString> m_failures;
    QHash<QString, int> m_generation;
    QStringList m_queue;
    QString m_running;
    bool m_loaderRunning = false;
    QStringList m_loadOrder;
};
