#pragma once

#include "pages/change_password/change_password_001.h"
#include "pages/config_expert/controls/general_exp_001.h"
#include "pages/config_expert/controls/keypad_calibr_exp_001.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class CommunicationService;
class Pellix;

// The services of the Expert tab's controls and of the password control.

// The calibration dates as seconds since 1970 ("IdCaldate", "IdNextCalDate").
class GeneralExpServiceImpl001 : public GeneralExpService001 {
public:
    explicit GeneralExpServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    QCoro::Task<std::optional<QDateTime>> getCalDate() override;
    QCoro::Task<std::optional<QDateTime>> getNextCalDate() override;
    // Whole seconds; raises when the sensor did not take them.
    QCoro::Task<> setNextCalDate(QDateTime date) override;

private:
    CommunicationService &m_comserv;
};

// No sensor holds a keypad block in its register map: fixed readings (left raw 1, right
// raw 2, left dif 3, right dif 4), and a calibration that sends nothing.
class KeypadCalibrExpServiceImpl001 : public KeypadCalibrExpService001 {
public:
    QCoro::Task<KeyPadValues> getKeyPadValues() override;
    QCoro::Task<bool> setCalibration() override;
    bool readsSensor() const override { return false; }
};

// The device password over the Bluetooth gateway. Over any other link nothing is sent. The
// gateway library only says that it began the change ("Setting password..."); the change
// counts as done when the gateway's verdict accepts it, as refused when it declines, and
// as sent but not confirmed when no verdict comes within the time limit. Neither password
// is logged: the library's forwarded log lines are masked while the change runs.
class ChangePasswordServiceImpl001 : public ChangePasswordService001 {
public:
    // `context`: the view over which the offer to store the new password is asked.
    ChangePasswordServiceImpl001(CommunicationService &comserv, Pellix &gateway, QWidget *context)
        : m_comserv(comserv), m_gateway(gateway), m_context(context)
    {
    }
    QCoro::Task<PasswordChangeResult> changePassword(QString currentPassword, QString newPassword) override;
    QCoro::Task<> offerToStorePassword(QString newPassword) override;

    // How long the gateway's verdict is waited for (on the delay time base).
    static std::chrono::milliseconds verdictTimeLimit();

private:
    CommunicationService &m_comserv;
    Pellix &m_gateway;
    QPointer<QWidget> m_context;
    QString m_mac;
};
