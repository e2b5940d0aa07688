#pragma once

#include "app_menu/menu_pages.h"
#include "shared/page_view_model.h"

#include "sensor_config/sensor_type.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CommunicationService;
class ConfigNavigation;
class QTimer;
class QrSensor;

// The state of the main window, without widgets: the pages of the edition, the page
// shown, the connection state as the 1 s check last saw it, the connection counter,
// the tabs of the Actuals and configuration pages and the update flag. The window
// (HomePage) draws it and rebuilds its page area on `changed`. The window is no page,
// but its view model has a page's lifetime: start() begins the connection check,
// dispose() stops it and switches the wake lock off.
class HomeViewModel : public PageViewModel {
    Q_OBJECT
public:
    // Asks for the service password before a page behind the lock opens (feature
    // name "Factory"); true when the lock is open.
    using UnlockFunction = std::function<QCoro::Task<bool>(QString feature)>;
    // The Connect page's connect action: runs the whole connection procedure.
    using ConnectAction = std::function<QCoro::Task<>()>;

    // The interval of the connection check, in milliseconds of the delay time base.
    static constexpr int connectionCheckIntervalMs = 1000;

    HomeViewModel(CommunicationService &comserv, QrSensor &sensor, Edition edition, UnlockFunction unlock,
                  QObject *parent = nullptr);
    ~HomeViewModel() override;

    // The periodic connection check, made by start().
    QTimer *connectionTimer() const { return m_connectionTimer; }

    const QList<MenuPageEnum> &menuPages() const { return m_menuPagesList; }
    MenuPageEnum selectedMenuPage() const { return m_selectedMenuPage; }
    // Position of the page shown in menuPages(); -1 when it is no drawer entry.
    int selectedMenuIndex() const { return int(m_menuPagesList.indexOf(m_selectedMenuPage)); }
    bool isConnected() const { return m_isConnected; }
    int connectCounter() const { return m_connectCounter; }
    ActualsPageEnum selectedActualsPage() const { return m_selectedActualsPage; }
    ConfigPageEnum selectedConfigPage() const { return m_selectedConfigPage; }
    const QList<ConfigPageEnum> &configPagesList() const { return m_configPagesList; }
    bool isConfigPageExpanded() const { return m_configPageExpanded.value(m_selectedConfigPage, false); }
    bool isConfigPageExpanded(ConfigPageEnum page) const { return m_configPageExpanded.value(page, false); }
    bool isUpdateAvailable() const { return m_isUpdateAvailable; }
    // The section navigation of the current connection (none before the first): made for
    // the sensor's family at every connection. The configuration page shares it, so the
    // navigation of an earlier connection lives until its page is gone.
    std::shared_ptr<ConfigNavigation> configNavigation() const { return m_configNavigation; }
    bool hasConnectAction() const { return bool(m_connectAction); }
    // English title of the page shown (L() gives it in the UI language).
    const char *pageTitle() const { return menuPageTitle(m_selectedMenuPage); }

    // The configuration page's tabs of a family: settings (not for NP), output, interface, expert.
    static QList<ConfigPageEnum> getAvailablePages(DeviceFamilyEnum family);

    // Asks the communication service and takes a different answer.
    QCoro::Task<> checkConnection();
    // Selects entry `index` of menuPages(); Factory while connected first needs the
    // service password. Errors are logged as "An error occurred"; the page stays.
    QCoro::Task<> onMenuItemChanged(int index);
    // Shows a page that is no drawer entry (the password manager and the factory forms,
    // both of the internal edition); a page the edition does not have is not shown.
    void openPage(MenuPageEnum page);
    // A connection made and found stable by the Connect page.
    void onSensorConnected();
    void setConnectAction(ConnectAction action);
    // The app bar's connection button: disconnects a connected sensor, else runs the
    // Connect page's connect action (nothing before the page handed one over).
    QCoro::Task<> toggleConnection();
    void onActualsPageIndexChanged(int index);
    void onConfigPageIndexChanged(int index);
    // Flips the expand flag of the configuration sub-page shown.
    void setConfigPagesExpandedStates();
    // Sets one sub-page's expand flag (the configuration page closing its tab clears it).
    void setConfigPageExpanded(ConfigPageEnum page, bool expanded);
    void setUpdateAvailable(bool available);

signals:
    // Any of the state above changed.
    void changed();
    // The connection state changed (also part of `changed`).
    void connectionChanged(bool connected);
    // The check found the link down although nobody closed it; `reason` is the link's
    // own word for it, empty when it gave none.
    void connectionLost(const QString &reason);
    // The expand flag of a configuration sub-page changed.
    void configPageExpandedChanged(ConfigPageEnum page, bool expanded);

protected:
    // Starts the periodic connection check.
    void onStart() override;
    // Switches the wake lock off (the check stops with its timer).
    void onDispose() override;

private:
    void setSelectedPage(MenuPageEnum page);
    void updateScreenWakeLock();
    void resetConfigPagesExpandedStates();
    void notify();

    CommunicationService &m_comserv;
    QrSensor &m_sensor;
    UnlockFunction m_unlock;
    QTimer *m_connectionTimer = nullptr;
    bool m_isConnected = false;
    int m_connectCounter = 0;
    MenuPageEnum m_selectedMenuPage = MenuPageEnum::connect;
    ActualsPageEnum m_selectedActualsPage = ActualsPageEnum::act;
    ConfigPageEnum m_selectedConfigPage = ConfigPageEnum::settings;
    QList<ConfigPageEnum> m_configPagesList;
    QMap<ConfigPageEnum, bool> m_configPageExpanded;
    QList<MenuPageEnum> m_menuPagesList;
    Edition m_edition;
    bool m_isUpdateAvailable = false;
    bool m_unlockPending = false;
    ConnectAction m_connectAction;
    std::shared_ptr<ConfigNavigation> m_configNavigation;
};
