#pragma once

#include "shared/page_view_model.h"

#include <QList>
#include <QString>

// The four tabs of the factory page, in their order.
enum class FactoryDynamicSection { settings, calibr, interface, special };

// "FactoryDynamicSection.settings" and so on.
QString toString(FactoryDynamicSection section);

// The factory page's state apart from its widgets: which of the four tabs is shown
// (the first when the page is made).
class FactoryPageVm : public PageViewModel {
    Q_OBJECT
public:
    explicit FactoryPageVm(QObject *parent = nullptr);

    static const QList<FactoryDynamicSection> &sections();
    int selectedIndex() const { return m_selectedIndex; }
    FactoryDynamicSection selectedSection() const { return sections().at(m_selectedIndex); }
    // Shows the tab at `index`; an index outside the tabs is ignored.
    void onPageChanged(int index);

signals:
    void selectedIndexChanged();

private:
    int m_selectedIndex = 0;
};
