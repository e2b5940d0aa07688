/*
 * Gives each factory tab a fixed text name and keeps the shown tab as an index into the four-entry
 * list from sections(). onPageChanged is the only writer of that index.
 */
#include "pages/factory_page/factory_page_vm.h"

QString toString(FactoryDynamicSection section)
{
    // Starts as the first tab's name, so a value outside the four enumerators still yields a text.
    const char *name = "settings";
    switch (section) {
    case FactoryDynamicSection::settings: name = "settings"; break;
    case FactoryDynamicSection::calibr: name = "calibr"; break;
    case FactoryDynamicSection::interface: name = "interface"; break;
    case FactoryDynamicSection::special: name = "special"; break;
    }
    return QStringLiteral("FactoryDynamicSection.") + QLatin1String(name);
}

FactoryPageVm::FactoryPageVm(QObject *parent) : PageViewModel(parent) {}

const QList<FactoryDynamicSection> &FactoryPageVm::sections()
{
    using S = FactoryDynamicSection;
    static const QList<FactoryDynamicSection> all{S::settings, S::calibr, S::interface, S::special};
    return all;
}

void FactoryPageVm::onPageChanged(int index)
{
    // This guard keeps the at() in selectedSection within the list.
    if (index < 0 || index >= sections().size())
        return;
    assign(m_selectedIndex, index, &FactoryPageVm::selectedIndexChanged);
}
