#pragma once

#include "pages/factory_page/dynamic_factory_section_page.h"
#include "pages/factory_page/factory_page_vm.h"
#include "shared/bottom_navigation.h"
#include "shared/page_base.h"

#include <QPointer>

class AppScope;
class QScrollArea;
class QTabBar;

// The factory entry of the internal edition (shown by the main window only once the
// service password was given): a bottom navigation bar with the tabs "Settings",
// "Calibration", "Interface" and "Special" and, above it, the selected tab's section page
// in a card. Only that section page exists: choosing another tab drops it with everything
// it holds and makes the new one with all sections closed.
class FactoryPage : public PageBase {
    Q_OBJECT
public:
    explicit FactoryPage(AppScope &scope, QWidget *parent = nullptr);
    ~FactoryPage() override;

    FactoryPageVm &vm() const { return *m_vm; }
    QTabBar *tabBar() const { return m_frame.tabBar; }
    DynamicFactorySectionPage *sectionPage() const { return m_sectionPage; }
    QScrollArea *scrollArea() const { return m_frame.scroll; }
    // Shows the tab at `index`, as choosing it in the bar does.
    void showTab(int index);

    // The tab's label in the UI language: only the first is translated, the factory's
    // own names stay English.
    static QString tabTitle(FactoryDynamicSection section);

private:
    void retranslate();
    void rebuildTab();

    AppScope &m_scope;
    FactoryPageVm *m_vm;
    TabFrame m_frame;
    QPointer<QWidget> m_card;
    QPointer<DynamicFactorySectionPage> m_sectionPage;
};
