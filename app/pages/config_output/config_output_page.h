#pragma once

#include "pages/feature_groups/feature_group_page.h"

#include <QPointer>

#include <memory>

class AlarmOutServiceImpl001;
class AnaOutConfigModel001;
class AnaOutConfigServiceImpl001;
class AnaOutTestServiceImpl001;

// The configuration page's "Output" tab: the sensor's output groups on the shared frame.
// Its controls: the pulse/alarm relay, and for "AnaOut001" the analog block, which is the
// configuration of the 4-20 mA outputs (read by the page once per display, with one more
// read when the first gives nothing) and the test current below it. The services are made
// once per tab; each control reads the sensor again whenever its section opens.
class ConfigOutputPage : public FeatureGroupPage {
    Q_OBJECT
public:
    enum class AnalogState { reading, ready, unavailable };

    ConfigOutputPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                     QWidget *parent = nullptr);
    ~ConfigOutputPage() override;

    // The expand flags of the analog block's two sections.
    static inline const QString configurationKey = QStringLiteral("RqAnalogGroupsEnum.errorBehaviour");
    static inline const QString testKey = QStringLiteral("RqAnalogGroupsEnum.test4_20ma");

    AnalogState analogState() const { return m_analogState; }
    // Why the analog settings are unavailable when their read failed (empty for a sensor
    // without analog outputs of this kind).
    QString analogFailure() const { return m_analogFailure; }
    // What the sensor holds, as read (brought up to date by a save); none before.
    std::shared_ptr<AnaOutConfigModel001> analogModel() const { return m_analogModel; }
    // Reads the analog settings again (the "Retry" of a failed read).
    void retryAnalog();

signals:
    void analogChanged();

private:
    QWidget *featureView(FeatureIdEnum feature, QWidget *parent);
    QWidget *analogBlock(QWidget *parent);
    void startAnalogRead();
    static QCoro::Task<> readAnalog(QPointer<ConfigOutputPage> self);

    AppScope &m_scope;
    ConfigNavigationState &m_navigation;
    AnalogState m_analogState = AnalogState::reading;
    QString m_analogFailure;
    bool m_retryDone = false;
    std::shared_ptr<AnaOutConfigModel001> m_analogModel;
    std::shared_ptr<AnaOutConfigServiceImpl001> m_analogConfig;
    std::shared_ptr<AnaOutTestServiceImpl001> m_analogTest;
    std::shared_ptr<AlarmOutServiceImpl001> m_alarmOut;

};
