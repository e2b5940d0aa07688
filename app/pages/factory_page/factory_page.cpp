#include "pages/factory_page/factory_page.h"

#include "pages/factory_page/dynamic_factory_section_page.h"
#include "shared/bottom_navigation.h"
#include "shared/texts.h"

#include "qr_widgets/common/frames.h"

#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

FactoryPage::FactoryPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope), m_vm(new FactoryPageVm(this))
{
    setObjectName(QStringLiteral("factoryPage"));
    setViewModel(m_vm);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    m_tabBar = makeBottomNavigationBar(this);
    m_tabBar->setObjectName(QStringLiteral("factoryTabBar"));
    for (FactoryDynamicSection section : FactoryPageVm::sections())
        m_tabBar->addTab(tabTitle(section));
    column->addWidget(m_tabBar);
    connect(m_tabBar, &QTabBar::currentChanged, this, &FactoryPage::showTab);
    connect(m_vm, &FactoryPageVm::selectedIndexChanged, this, &FactoryPage::rebuildTab);
    bindTexts(this, [this] { retranslate(); });
    rebuildTab();
}

FactoryPage::~FactoryPage()
{
    // The section page closes its sections while the page is still whole.
    delete m_card;
}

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
    m_tabBar->setAccessibleName(L("Factory"));
    const QList<FactoryDynamicSection> &sections = FactoryPageVm::sections();
    for (int i = 0; i < sections.size(); ++i)
        m_tabBar->setTabText(i, tabTitle(sections.at(i)));
}

void FactoryPage::showTab(int index)
{
    m_vm->onPageChanged(index);
}

void FactoryPage::rebuildTab()
{
    const int index = m_vm->selectedIndex();
    if (m_tabBar->currentIndex() != index)
        m_tabBar->setCurrentIndex(index);
    // The old tab's page goes before the new one is made.
    delete m_card;
    m_sectionPage = new DynamicFactorySectionPage(m_scope, m_vm->selectedSection());
    auto *card = new CardCommon(m_sectionPage);
    card->setAutoFillBackground(false);
    m_card = card;
    m_scroll->setWidget(card);
}
