/*
 * Keeps the actuals page's visible tabs, stored position and connection flag, and runs tab choices
 * one after another. The constructor reads the lock once through refreshTabs, and setConnected
 * reads it again on each reconnect before emitting changed. chooseTab checks the choice and marks
 * it as requested. It awaits the worker stop, then stores the position and emits tabChosen, unless
 * a later choice took the ticket meanwhile.
 */
#include "pages/actuals/actuals_vm.h"

#include "qr_sensor/com_service_manager.h"

ActualsVm::ActualsVm(ComServiceManager &workers, UnlockedQuery unlocked, QObject *parent)
    : PageViewModel(parent), m_workers(workers), m_unlocked(std::move(unlocked))
{
    refreshTabs();
}

QList<ActualsTab> ActualsVm::visibleTabs(bool unlocked)
{
    QList<ActualsTab> tabs{ActualsTab::actuals, ActualsTab::valueTab};
    if (unlocked)
        tabs << ActualsTab::raw;
    tabs << ActualsTab::chart;
    return tabs;
}

ActualsTab ActualsVm::shownTab() const
{
    return m_position >= 0 && m_position < m_tabs.size() ? m_tabs.at(m_position) : ActualsTab::actuals;
}

void ActualsVm::setConnected(bool connected)
{
    if (connected == m_connected || isDisposed())
        return;
    m_connected = connected;
    if (connected)
        refreshTabs();
    emit changed();
}

bool ActualsVm::refreshTabs()
{
    // An unset query counts as a closed lock, so RAW is left out.
    const QList<ActualsTab> tabs = visibleTabs(m_unlocked && m_unlocked());
    // For example, with the lock open and the chart at position 3, a closed lock leaves three
    // tabs, so the position goes back to 0.
    if (m_position >= tabs.size())
        m_position = 0;
    if (tabs == m_tabs)
        return false;
    m_tabs = tabs;
    return true;
}

QCoro::Task<> ActualsVm::chooseTab(int position)
{
    // A choice still waiting for the worker counts as shown, so choosing the same tab again is
    // refused.
    const int current = shownPosition();
    if (isDisposed() || position < 0 || position >= m_tabs.size() || position == current || !m_connected) {
        emit selectionRefused();
        co_return;
    }
    const ActualsTab tab = m_tabs.at(position);
    if (tab == ActualsTab::raw && !(m_unlocked && m_unlocked())) {
        emit selectionRefused();
        co_return;
    }
    if (tab == ActualsTab::chart && !m_chartCreated) {
        m_chartCreated = true;
        emit chartCreated();
    }
    const Requests::Ticket ticket = m_choices.next(*this);
    m_requested = position;
    // Whatever worker runs stops before another page may start one.
    co_await m_workers.stopWorker();
    // A later choice made during the wait wins.
    if (!ticket)
        co_return;
    m_requested.reset();
    m_position = position;
    emit tabChosen(tab);
}
