/*
 * Holds the family's tab list and the shown index. The index starts at -1 until choose accepts an
 * index inside the tabs.
 */
#include "pages/configuration/configuration_vm.h"

ConfigurationVm::ConfigurationVm(QList<ConfigPageEnum> tabs, QObject *parent)
    : PageViewModel(parent), m_tabs(std::move(tabs))
{
}

void ConfigurationVm::choose(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    assign(m_shown, index, &ConfigurationVm::shownChanged);
}
