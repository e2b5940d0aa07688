/*
 * Starts the tab's keep-alive reader when the page view model starts and stops it when it is
 * disposed; the destructor disposes first.
 */
#include "pages/configuration/settings_tab_vm.h"

#include "shared/keep_alive_reader.h"

SettingsTabVm::SettingsTabVm(CommunicationService &comserv, QObject *parent)
    : PageViewModel(parent), m_keepAlive(new KeepAliveReader(comserv, this))
{
}

SettingsTabVm::~SettingsTabVm()
{
    dispose();
}

void SettingsTabVm::onStart()
{
    m_keepAlive->start();
}

void SettingsTabVm::onDispose()
{
    m_keepAlive->stop();
}
