/*
 * Holds the main window's state and changes it in response to the drawer, the tabs, the Connect
 * page and a periodic connection check. onStart starts a timer whose ticks ask the communication
 * service; a different answer updates the state, emits connectionChanged and changed, and
 * re-evaluates the screen wake lock. onSensorConnected bumps the connect counter, rebuilds the
 * family's configuration tabs and navigation, and moves from the Connect page to Actuals. The
 * coroutines hold a guard and, after each wait, return without touching the model once it has
 * become false.
 */
#include "app_menu/home_view_model.h"
#include "utils/config_navigation/config_navigation.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QTimer>

#include <cmath>

HomeViewModel::HomeViewModel(CommunicationService &comserv, QrSensor &sensor, Edition edition, UnlockFunction unlock,
                             QObject *parent)
    : PageViewModel(parent),
      m_comserv(comserv),
      m_sensor(sensor),
      m_unlock(std::move(unlock)),
      m_menuPagesList(getAvailableMenuPages(edition)),
      m_edition(edition)
{
    // All five sub-pages start collapsed; the entries made here are what setConfigPageExpanded and
    // the toggle look up, since both change only existing entries.
    resetConfigPagesExpandedStates();
}

HomeViewModel::~HomeViewModel()
{
    dispose();
}

void HomeViewModel::onStart()
{
    // The check follows the time base of the fixed waits (shortened in tests).
    m_connectionTimer = makeTimer(std::max(1, int(std::lround(connectionCheckIntervalMs * delayScale()))));
    // Ticks do not wait for each other, so checks can overlap when the service answers slowly. The
    // interval above is at least 1 ms: a delay scale of 0.0004 gives lround(0.4) = 0, raised to 1.
    connect(m_connectionTimer, &QTimer::timeout, this, [this] { runDetached(checkConnection()); });
    m_connectionTimer->start();
}

void HomeViewModel::onDispose()
{
    // The wake lock goes off here because updateScreenWakeLock returns early once the model is
    // disposed and so cannot clear it itself.
    ScreenWakeLock::instance().disable();
}

void HomeViewModel::notify()
{
    emit changed();
}

void HomeViewModel::resetConfigPagesExpandedStates()
{
    for (ConfigPageEnum page : {ConfigPageEnum::settings, ConfigPageEnum::output, ConfigPageEnum::interface,
                                ConfigPageEnum::service, ConfigPageEnum::expert}) {
        // value() reads without inserting; only a page that was expanded emits a signal, so
        // listeners hear real changes only.
        const bool was = m_configPageExpanded.value(page, false);
        m_configPageExpanded[page] = false;
        if (was)
            emit configPageExpandedChanged(page, false);
    }
}

QList<ConfigPageEnum> HomeViewModel::getAvailablePages(DeviceFamilyEnum family)
{
    QList<ConfigPageEnum> pages;
    // NP gives output, interface, expert; any other family, unknown included, puts settings first.
    // service is never offered, although it has an expand flag.
    if (family != DeviceFamilyEnum::NP)
        pages << ConfigPageEnum::settings;
    pages << ConfigPageEnum::output << ConfigPageEnum::interface << ConfigPageEnum::expert;
    return pages;
}

QCoro::Task<> HomeViewModel::checkConnection()
{
    const Guard guard = this->guard();
    // Taken before the wait: onSensorConnected increments it, so an answer asked for before a new
    // connection is dropped even when it differs.
    const int counter = m_connectCounter;
    const bool connected = co_await m_comserv.isConnected();
    // A connection reported meanwhile makes this answer stale (it may be the old link's).
    if (!guard || connected == m_isConnected || counter != m_connectCounter)
        co_return;
    m_isConnected = connected;
    GlobalLogger::info(connected ? QStringLiteral("Main window: sensor connected")
                                 : QStringLiteral("Main window: sensor disconnected"));
    emit connectionChanged(connected);
    notify();
    updateScreenWakeLock();
    // A disconnect the service expects is no loss; only an unexpected one emits connectionLost,
    // after connectionChanged and changed. An empty reason is logged as "no reason given" but
    // passed on empty.
    if (!connected && !m_comserv.isDisconnectExpected()) {
        const QString reason = m_comserv.connectError();
        GlobalLogger::warn(QStringLiteral("Main window: the connection was lost: %1")
                               .arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason));
        emit connectionLost(reason);
    }
}

void HomeViewModel::setSelectedPage(MenuPageEnum page)
{
    m_selectedMenuPage = page;
    // Every selection, even of the page already shown, resets both tab choices.
    m_selectedActualsPage = ActualsPageEnum::act;
    // The configuration page opens on the first sub-page of the family.
    const DeviceFamilyEnum family = m_sensor.family.value_or(DeviceFamilyEnum::unknown);
    m_selectedConfigPage = family == DeviceFamilyEnum::NP ? ConfigPageEnum::output : ConfigPageEnum::settings;
}

QCoro::Task<> HomeViewModel::onMenuItemChanged(int index)
{
    if (index < 0 || index >= m_menuPagesList.size())
        co_return;
    const Guard guard = this->guard();
    try {
        const MenuPageEnum page = m_menuPagesList.at(index);
        // Factory asks for the password only while connected; when disconnected it opens at once.
        if (page == MenuPageEnum::factory && m_isConnected) {
            // One prompt at a time (a double click chooses the entry twice).
            if (m_unlockPending)
                co_return;
            m_unlockPending = true;
            bool unlocked = false;
            try {
                // Without an unlock function the lock counts as closed and the page stays.
                unlocked = m_unlock ? co_await m_unlock(QStringLiteral("Factory")) : false;
            } catch (...) {
                // The flag is cleared only while the model lives; the rethrow reaches the outer
                // catch, which logs it.
                if (guard)
                    m_unlockPending = false;
                throw;
            }
            if (!guard)
                co_return;
            m_unlockPending = false;
            if (!unlocked)
                co_return;
        }
        setSelectedPage(page);
        notify();
        updateScreenWakeLock();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("An error occurred"), errorText(e));
    }
}

void HomeViewModel::openPage(MenuPageEnum page)
{
    // Also refuses a page outside pagesOfEdition, so the internal-only pages never open in another
    // edition.
    if (isDisposed())
        return;
    // A page of the other edition (the factory forms, the history) is not shown.
    if (!pagesOfEdition(m_edition).contains(page))
        return;
    setSelectedPage(page);
    notify();
    updateScreenWakeLock();
}

void HomeViewModel::onSensorConnected()
{
    if (isDisposed())
        return;
    // Read before the update: only the Connect page moves on, to Actuals on its first tab; any
    // other page stays.
    const MenuPageEnum shown = m_selectedMenuPage;
    const bool changedState = !m_isConnected;
    m_isConnected = true;
    // Makes every check still waiting for the service stale.
    ++m_connectCounter;
    const DeviceFamilyEnum family = m_sensor.family.value_or(DeviceFamilyEnum::unknown);
    m_configPagesList = getAvailablePages(family);
    m_configNavigation = std::make_shared<ConfigNavigation>(family, ConfigNavigationSensorSpecificInfo{2, 2});
    resetConfigPagesExpandedStates();
    if (shown == MenuPageEnum::connect) {
        m_selectedMenuPage = MenuPageEnum::actuals;
        m_selectedActualsPage = ActualsPageEnum::act;
    }
    // When the check already saw the link, no connectionChanged follows, but changed is still
    // emitted.
    if (changedState)
        emit connectionChanged(true);
    notify();
    updateScreenWakeLock();
    // An immediate check confirms the link under the new counter.
    runDetached(checkConnection());
}

void HomeViewModel::setConnectAction(ConnectAction action)
{
    m_connectAction = std::move(action);
}

QCoro::Task<> HomeViewModel::toggleConnection()
{
    const Guard guard = this->guard();
    if (m_isConnected) {
        // When the service already reports no link, nothing is sent, but the check still runs to
        // take the disconnected state.
        if (co_await m_comserv.isConnected()) {
            if (!guard)
                co_return;
            co_await m_comserv.disconnect();
        }
        if (guard)
            co_await checkConnection();
    } else if (m_connectAction) {
        // The copy keeps the running function alive if setConnectAction replaces the member during
        // the wait.
        const ConnectAction action = m_connectAction;
        co_await action();
    }
}

void HomeViewModel::onActualsPageIndexChanged(int index)
{
    // Accepts 0 to 3 (act to chart); choosing the tab already shown emits nothing.
    if (index < 0 || index > int(ActualsPageEnum::chart) || static_cast<ActualsPageEnum>(index) == m_selectedActualsPage)
        return;
    m_selectedActualsPage = static_cast<ActualsPageEnum>(index);
    notify();
}

void HomeViewModel::onConfigPageIndexChanged(int index)
{
    if (index < 0 || index >= m_configPagesList.size())
        return;
    // The index is into the family's list, not the enum: for NP, index 0 is output.
    m_selectedConfigPage = m_configPagesList.at(index);
    notify();
}

void HomeViewModel::setConfigPagesExpandedStates()
{
    auto it = m_configPageExpanded.find(m_selectedConfigPage);
    if (it == m_configPageExpanded.end())
        return;
    *it = !*it;
    emit configPageExpandedChanged(m_selectedConfigPage, *it);
    notify();
}

void HomeViewModel::setConfigPageExpanded(ConfigPageEnum page, bool expanded)
{
    auto it = m_configPageExpanded.find(page);
    if (it == m_configPageExpanded.end() || *it == expanded)
        return;
    *it = expanded;
    emit configPageExpandedChanged(page, expanded);
    notify();
}

void HomeViewModel::setUpdateAvailable(bool available)
{
    if (available == m_isUpdateAvailable)
        return;
    m_isUpdateAvailable = available;
    notify();
}

void HomeViewModel::updateScreenWakeLock()
{
    if (isDisposed())
        return;
    // Kept awake while live values or a firmware update are shown.
    const bool on = m_isConnected
                    && (m_selectedMenuPage == MenuPageEnum::actuals || m_selectedMenuPage == MenuPageEnum::update);
    // Called after every page or connection change, so the lock follows both.
    ScreenWakeLock::instance().toggle(on);
}
