#pragma once

#include "app_menu/menu_pages.h"
#include "shared/page_view_model.h"

#include <QList>

// The configuration page's state apart from its widgets: the tabs of the sensor's family
// and which one is shown.
class ConfigurationVm : public PageViewModel {
    Q_OBJECT
public:
    explicit ConfigurationVm(QList<ConfigPageEnum> tabs, QObject *parent = nullptr);

    const QList<ConfigPageEnum> &tabs() const { return m_tabs; }
    int shownIndex() const { return m_shown; }
    ConfigPageEnum shownTab() const { return m_tabs.value(m_shown); }
    // Shows the tab at `index`; an index outside the tabs is ignored.
    void choose(int index);

signals:
    void shownChanged();

private:
    QList<ConfigPageEnum> m_tabs;
    int m_shown = -1;
};
