#pragma once

#include "sensor_config/catalog_enums.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class KeepAliveReader;
class AppScope;
class ConfigGroupsView;
class ConfigNavigationState;
class ObservableBool;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The frame the Output, Interface and Expert tabs and the factory sections share: the
// page's settings groups as collapsible sections (ConfigGroupsView: parameter groups read
// when opened, one load at a time, "Expand All" and the reset on leaving), feature groups
// whose controls the page's dispatch makes, and a keep-alive read every 10 s while shown
// (not over the Bluetooth gateway).
//
// A page may first work out which features are visible (`Spec::visibleFeatures`); until
// that has ended the frame shows its progress, and a failure shows the error with "Retry".
class FeatureGroupPage : public QWidget {
    Q_OBJECT
public:
    // Visible features by group name; a group missing from the result shows no features.
    using VisibleFeatures = QHash<QString, QList<FeatureConfig>>;
    struct Spec {
        QList<Config> groups;
        // The control of a feature, or nullptr for a feature the page does not show.
        std::function<QWidget *(FeatureIdEnum feature, QWidget *parent)> featureView;
        // Optional: decides the visible features before the sections are shown.
        std::function<QCoro::Task<VisibleFeatures>()> visibleFeatures;
    };

    FeatureGroupPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation, Spec spec,
                     QWidget *parent = nullptr);
    ~FeatureGroupPage() override;

    // The sections, once the visible features are known (nullptr before).
    ConfigGroupsView *groups() const { return m_groups; }
    bool isPreparing() const { return m_preparing; }
    QString failure() const { return m_failure; }
    // The read every 10 s that keeps a Modbus link busy while the page is shown.
    KeepAliveReader *keepAlive() const { return m_keepAlive; }
    // Works out the visible features again after a failure (what "Retry" does).
    void retry();

signals:
    // The sections are shown (or the preparation failed).
    void ready();

private:
    static QCoro::Task<> prepare(QPointer<FeatureGroupPage> self);
    void showGroups(const VisibleFeatures &visible);
    void showFailure(const QString &failure);

    AppScope &m_scope;
    QPointer<ObservableBool> m_pageFlag;
    ConfigNavigationState &m_navigation;
    Spec m_spec;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_status;
    ConfigGroupsView *m_groups = nullptr;
    KeepAliveReader *m_keepAlive;
    bool m_preparing = false;
    QString m_failure;
};

// The visible features of `groups` (those with feature entries), evaluated once: an entry
// without rule is visible; otherwise the rule's parameter is read from the current
// interface and the rule applied (a parameter the definition lacks, or no interface, is
// no value). Errors of the device interface reach the caller.
QCoro::Task<FeatureGroupPage::VisibleFeatures> evaluateVisibleFeatures(QList<Config> groups, SensorInterfacePtr iface);
