/*
 * Holds the factory tab bar and one section page at a time. A tab click only tells the view model
 * through onPageChanged; the page is rebuilt when the model emits selectedIndexChanged, so the
 * shown page follows the model's selection. Tab titles follow the order of
 * FactoryPageVm::sections() and are refreshed on a change of language.
 */
#include "pages/factory_page/factory_page.h"

#include "pages/factory_page/dynamic_factory_section_page.h"
#include "shared/bottom_navigation.h"
#include "shared/texts.h"

#include <QTabBar>

FactoryPage::FactoryPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope), m_vm(new FactoryPageVm(this))
{
    setObjectName(QStringLiteral("factoryPage"));
    setViewModel(m_vm);
    QStringList titles;
    for (FactoryDynamicSection section : FactoryPageVm::sections())
        titles << tabTitle(section);
    m_frame = makeTabFrame(this, titles);
    m_frame.tabBar->setObjectName(QStringLiteral("factoryTabBar"));
    connect(m_frame.tabBar, &QTabBar::currentChanged, this, &FactoryPage::showTab);
    connect(m_vm, &FactoryPageVm::selectedIndexChanged, this, &FactoryPage::rebuildTab);
    bindTexts(this, [this] { retranslate(); });
    rebuildTab();
}

FactoryPage::~FactoryPage()
{
    // The section page closes its sections while the page is still whole.
    delete m_card;
}

// Only "Settings" goes through L(); the other three titles stay the same in every language.
QString FactoryPage::tabTitle(FactoryDynamicSection section)
{
    switch (section) {
    case FactoryDynamicSection::settings:
        return L("Settings");
    case FactoryDynamicSection::calibr:
        return QStringLiteral("Calibration");
    case FactoryDynamicSection::interface:
        return QStringLiteral("Interface");
    case FactoryDynamicSection::special:
        return QStringLiteral("Special");
    }
    return {};
}

void FactoryPage::retranslate()
{
    m_frame.tabBar->setAccessibleName(L("Factory"));
    const QList<FactoryDynamicSection> &sections = FactoryPageVm::sections();
    // Tab i is section i of sections(), the same order in which the constructor created the
    // titles.
    for (int i = 0; i < sections.size(); ++i)
        m_frame.tabBar->setTabText(i, tabTitle(sections.at(i)));
}

void FactoryPage::showTab(int index)
{
    m_vm->onPageChanged(index);
}

// Deleting the old card first means two section pages, each with its own keep-alive reader, never
// exist at once. Every selection change gives a fresh page.
void FactoryPage::rebuildTab()
{
    // The old tab's page goes before the new one is made.
    delete m_card;
    m_sectionPage = new DynamicFactorySectionPage(m_scope, m_vm->selectedSection());
    m_card = showTabPage(m_frame, m_vm->selectedIndex(), m_sectionPage);
}
