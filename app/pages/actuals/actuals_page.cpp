/*
 * Shows live values while a connection is up. A stacked root swaps between a disconnected view and
 * a connected view whose body stacks the chosen tab's page above a bottom tab bar. ActualsVm owns
 * the tab list, the chosen position and whether the chart exists, and the page reacts to its
 * signals by rebuilding. Value tab pages are created one at a time inside a card and deleted when
 * the tab changes. The chart view, once created, stays in its own card at the front of the body
 * until disconnection.
 */
#include "pages/actuals/actuals_page.h"

#include "shared/texts.h"

#include "pages/actuals/value_tab_page.h"
#include "pages/actuals/values_page.h"
#include "pages/chart/chart_page.h"
#include "pages/chart_settings/chart_settings_page.h"
#include "pages/extended_value/extended_values_page.h"
#include "pages/raw_values/raw_values_page.h"
#include "shared/bottom_navigation.h"

#include "qr_i18n/app_localizations.h"
#include "qr_sensor/com_service_manager.h"
#include "shared/app_scope.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/frames.h"

#include <QLabel>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// A function-local static shared by every page, so a query set before any page exists still
// applies. With none set, privileged access counts as closed.
ActualsPage::UnlockedQuery &unlockedQuery()
{
    static ActualsPage::UnlockedQuery query;
    return query;
}

} // namespace

QWidget *ActualsPage::createChartView(AppScope &scope, QWidget *parent)
{
    return new ChartPage(scope, parent);
}

ActualsPage::ActualsPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope),
      m_vm(new ActualsVm(scope.comServiceManager(), &ActualsPage::isPrivilegedAccessOpen, this))
{
    setViewModel(m_vm);
    setObjectName(QStringLiteral("ActualsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    outer->addWidget(m_root);

    m_disconnectedView = new DisconnectedView(m_root);
    m_root->addWidget(m_disconnectedView);

    m_connectedView = new QWidget(m_root);
    auto *column = new QVBoxLayout(m_connectedView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_body = new QStackedLayout;
    column->addLayout(m_body, 1);
    m_tabBar = makeBottomNavigationBar(m_connectedView);
    column->addWidget(m_tabBar);
    m_root->addWidget(m_connectedView);

    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int position) {
        // -1 means the bar holds no tab. Other choices go to the view model, which may refuse
        // them.
        if (position >= 0)
            runDetached(chooseTab(position));
    });
    connect(m_vm, &ActualsVm::changed, this, [this] {
        rebuild();
        emit appBarActionsChanged();
    });
    connect(m_vm, &ActualsVm::selectionRefused, this, [this] {
        // Signals are blocked while the bar is put back to the shown tab, so undoing a refused
        // choice does not start another chooseTab.
        const QSignalBlocker quiet(m_tabBar);
        m_tabBar->setCurrentIndex(m_vm->shownPosition());
    });
    connect(m_vm, &ActualsVm::chartCreated, this, &ActualsPage::ensureChartView);
    connect(m_vm, &ActualsVm::tabChosen, this, [this](ActualsTab tab) {
        // The chosen value tab's page is always made anew: the worker was just stopped,
        // and a new page starts it again (also when the choice came back to the shown tab).
        rebuild(true);
        emit tabChanged(int(tab));
    });
    bindTexts(this, [this] { retranslate(); });
    connect(this, &ActualsPage::tabChanged, this, &PageBase::appBarActionsChanged);
    rebuild();
}

QList<AppBarAction> ActualsPage::appBarActions() const
{
    if (!m_vm->isConnected() || shownTab() != ActualsTab::chart)
        return {};
    // The actions may outlive the page. The QPointer is checked before starting and again inside
    // the coroutine, before the page's scope is used.
    QPointer<ActualsPage> self(const_cast<ActualsPage *>(this));
    return {
        {QStringLiteral("chartSettingsButton"), AppBarIcon::chartSettings, "Chart settings",
         [self] {
             // The chart settings over the window; an applied result goes into the ChartModel.
             if (self)
                 runDetached([](QPointer<ActualsPage> page) -> QCoro::Task<> {
                     if (page)
                         co_await ChartSettingsPage::showFor(page, &page->m_scope.chartModel());
                 }(self));
         }},
        {QStringLiteral("fullscreenButton"), AppBarIcon::fullscreen, "Fullscreen", [] { ChartPage::openFullscreen(); }},
    };
}

ActualsPage::~ActualsPage() = default;

void ActualsPage::setPrivilegedAccessQuery(UnlockedQuery query)
{
    unlockedQuery() = std::move(query);
}

bool ActualsPage::isPrivilegedAccessOpen()
{
    return unlockedQuery() && unlockedQuery()();
}

QString ActualsPage::tabLabel(ActualsTab tab)
{
    switch (tab) {
    case ActualsTab::actuals:
        return L("Actuals");
    case ActualsTab::valueTab:
        return QStringLiteral("Values");
    case ActualsTab::raw:
        return QStringLiteral("RAW");
    case ActualsTab::chart:
        break;
    }
    return QStringLiteral("Chart");
}

ValueTabPage *ActualsPage::valuePage() const
{
    return m_valuePage;
}

QWidget *ActualsPage::chartCard() const
{
    return m_chartCard;
}

void ActualsPage::setConnected(bool connected)
{
    m_vm->setConnected(connected);
}

void ActualsPage::showEvent(QShowEvent *event)
{
    PageBase::showEvent(event);
    // The lock may have opened while the page was hidden.
    if (m_vm->isConnected() && m_vm->refreshTabs())
        rebuild();
}

void ActualsPage::retranslate()
{
    const QList<ActualsTab> tabs = m_vm->tabs();
    // Bounded by both counts, so a call made before updateTabBar has matched the counts never
    // touches a missing tab.
    for (int i = 0; i < tabs.size() && i < m_tabBar->count(); ++i) {
        m_tabBar->setTabText(i, tabLabel(tabs.at(i)));
        m_tabBar->setTabToolTip(i, tabLabel(tabs.at(i)));
    }
    m_tabBar->setAccessibleName(L("Actuals"));
}

void ActualsPage::updateTabBar()
{
    // Blocked so that removing, adding and selecting tabs here do not reach the currentChanged
    // handler. Surplus tabs go from the end, and missing ones are added empty, then named by
    // retranslate. For example, with four tabs shown and three in the model, the last tab is
    // removed.
    const QSignalBlocker quiet(m_tabBar);
    const qsizetype count = m_vm->tabs().size();
    while (m_tabBar->count() > count)
        m_tabBar->removeTab(m_tabBar->count() - 1);
    while (m_tabBar->count() < count)
        m_tabBar->addTab(QString());
    retranslate();
    m_tabBar->setCurrentIndex(m_vm->position());
}

ValueTabPage *ActualsPage::createValuePage(ActualsTab tab)
{
    switch (tab) {
    case ActualsTab::actuals:
        return new ValuesPage(m_scope);
    case ActualsTab::valueTab:
        return new ExtendedValuesPage(m_scope);
    case ActualsTab::raw:
        return new RawValuesPage(m_scope);
    case ActualsTab::chart:
        break;
    }
    // The chart tab has no value page; rebuild shows the chart view for it instead.
    return nullptr;
}

void ActualsPage::ensureChartView()
{
    // The card is inserted at body index 0 only once. The view inside is made again whenever none
    // is held, as after a disconnection deleted it.
    if (!m_chartCard) {
        m_chartCard = new CardCommon(nullptr, m_connectedView);
        m_chartCard->setObjectName(QStringLiteral("chartCard"));
        m_body->insertWidget(0, m_chartCard);
    }
    if (!m_chartView) {
        m_chartView = createChartView(m_scope, m_chartCard);
        // Only a ChartPage forwards its request for the connect page; any other view from
        // createChartView is added without that connection.
        if (auto *chart = qobject_cast<ChartPage *>(m_chartView))
            connect(chart, &ChartPage::connectPageRequested, this, &PageBase::connectPageRequested);
        m_chartCard->contentLayout()->addWidget(m_chartView);
    }
}

void ActualsPage::rebuild(bool newValuePage)
{
    if (!m_vm->isConnected()) {
        // The shown tab's page and the chart view go; the stored position and whether
        // the chart was opened stay for the next connection.
        m_root->setCurrentWidget(m_disconnectedView);
        delete m_tabCard;
        delete m_chartView;
        m_valuePageTab.reset();
        return;
    }
    // The tab list is refreshed before the bar is matched to it, so the bar always reflects the
    // current list.
    m_vm->refreshTabs();
    updateTabBar();
    m_root->setCurrentWidget(m_connectedView);

    // A chart created earlier is restored on reconnection even when a value tab is shown, so it
    // waits in the body behind that tab.
    if (m_vm->isChartCreated())
        ensureChartView();
    const ActualsTab tab = shownTab();
    if (tab == ActualsTab::chart) {
        delete m_tabCard;
        m_valuePageTab.reset();
        ensureChartView();
        m_body->setCurrentWidget(m_chartCard);
        return;
    }
    // A new page is made when none exists, when another tab is chosen, or when the caller asks for
    // one. Otherwise the existing card is just brought to the front.
    if (!m_tabCard || m_valuePageTab != tab || newValuePage) {
        // The previous tab's page goes first: it stops its worker (and leaves the
        // factory mode of the raw tab) before the new page starts one.
        delete m_tabCard;
        m_valuePage = createValuePage(tab);
        connect(m_valuePage, &ValueTabPage::connectPageRequested, this, &PageBase::connectPageRequested);
        m_tabCard = new CardCommon(m_valuePage, m_connectedView);
        m_valuePageTab = tab;
        m_body->addWidget(m_tabCard);
    }
    m_body->setCurrentWidget(m_tabCard);
}
