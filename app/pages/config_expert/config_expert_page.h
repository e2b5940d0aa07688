#pragma once

#include "pages/feature_groups/feature_group_page.h"

class QPushButton;

// The configuration page's "Expert" tab: the sensor's expert groups on the shared frame.
// Its controls are made anew each time a section opens: the calibration date, the offsets
// and factors, the keypad calibration, the advanced service menu, and the buttons that
// restart the sensor, reset it to factory defaults, and calibrate the direction (which this
// program cannot send, and says so). The actions run only while the tab is shown; what
// they show after a device call appears only if the tab is still shown then.
class ConfigExpertPage : public FeatureGroupPage {
    Q_OBJECT
public:
    ConfigExpertPage(AppScope &scope, ObservableBool *pageFlag, ConfigNavigationState &navigation,
                     QWidget *parent = nullptr);
    ~ConfigExpertPage() override;

    bool isDisposed() const { return m_disposed; }

    static QString factoryResetQuestion();

    // The three actions, as their buttons run them.
    QCoro::Task<> restartSensor();
    QCoro::Task<> setFactoryDefaults();
    void calibrateDirection();

private:
    QWidget *featureView(FeatureIdEnum feature, QWidget *parent);
    QPushButton *actionButton(const char *englishCaption, const char *name, QWidget *parent);
    bool canAct() const;
    // Shows the error dialog or the notice, only while the tab is shown.
    static QCoro::Task<> report(QPointer<ConfigExpertPage> self, QString failure, QString success);

    AppScope &m_scope;
    bool m_disposed = false;
};
