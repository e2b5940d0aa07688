#pragma once

#include "pages/actuals/actuals_vm.h"
#include "shared/page_base.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppScope;
class CardCommon;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class ValueTabPage;

// The main window's "Actuals" page: a bottom tab bar over the sensor's display values
// (ValuesPage), actual values (ExtendedValuesPage), raw values (RawValuesPage, only
// while the privileged-access lock is open) and the live chart. The page of the shown
// value tab is made anew at every tab choice (it reads its first values again and
// starts the live-value worker with its list); the chart, once opened, stays alive in
// a hidden layer while another tab is shown. Every tab choice first stops the worker.
// Choosing the tab already shown changes nothing.
class ActualsPage : public PageBase {
    Q_OBJECT
public:
    explicit ActualsPage(AppScope &scope, QWidget *parent = nullptr);
    ~ActualsPage() override;

    // Whether the run-wide privileged-access lock is open; the raw tab is offered only
    // then. Set once at start-up by the owner of the lock; unset, the lock counts as closed.
    using UnlockedQuery = ActualsVm::UnlockedQuery;
    static void setPrivilegedAccessQuery(UnlockedQuery query);
    static bool isPrivilegedAccessOpen();

    // The chart tab's view, made when the chart tab is first chosen (and again when
    // the page is connected anew). The one place where the chart plugs in.
    static QWidget *createChartView(AppScope &scope, QWidget *parent);

    // The main window's connection flag. Without a connection the page shows only
    // "Disconnected"; the shown value tab and the chart view are dropped, and come
    // back (the stored tab, the chart if it was opened) when the flag turns true.
    void setConnected(bool connected);
    bool isConnected() const { return m_vm->isConnected(); }
    // The tab state and the tab choice.
    ActualsVm &viewModel() const { return *m_vm; }

    // Actuals, Values, then RAW only while the lock is open, then Chart.
    static QList<ActualsTab> visibleTabs(bool unlocked) { return ActualsVm::visibleTabs(unlocked); }
    QList<ActualsTab> visibleTabs() const { return m_vm->tabs(); }
    static QString tabLabel(ActualsTab tab);

    // The position of the shown tab among the visible tabs, and that tab.
    int selectedPosition() const { return m_vm->position(); }
    ActualsTab shownTab() const { return m_vm->shownTab(); }
    QTabBar *tabBar() const { return m_tabBar; }
    // The page of the shown value tab; null while the chart or "Disconnected" shows.
    ValueTabPage *valuePage() const;
    // The chart's card once the chart tab was chosen; null before.
    QWidget *chartCard() const;
    QWidget *chartView() const { return m_chartView; }

    // Chooses the tab at `position` among the visible tabs, as a press on the tab bar
    // does: out of range, the shown position, or RAW with the lock closed do nothing.
    QCoro::Task<> chooseTab(int position) { return m_vm->chooseTab(position); }

    // On the chart tab: the chart settings and the full-screen chart.
    QList<AppBarAction> appBarActions() const override;

signals:
    // The identity (ActualsTab as an integer, 0 to 3) of the tab now shown.
    void tabChanged(int identity);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Brings tabs, tab bar and body in line with the connection, the lock and the
    // stored position. The shown value tab's page is made anew when it changed or
    // `newValuePage` is set.
    void rebuild(bool newValuePage = false);
    void updateTabBar();
    void retranslate();
    ValueTabPage *createValuePage(ActualsTab tab);
    void ensureChartView();

    AppScope &m_scope;
    ActualsVm *m_vm;

    QStackedWidget *m_root = nullptr;
    QWidget *m_disconnectedView = nullptr;
    QWidget *m_connectedView = nullptr;
    QStackedLayout *m_body = nullptr;
    QTabBar *m_tabBar = nullptr;
    QPointer<CardCommon> m_tabCard;
    QPointer<ValueTabPage> m_valuePage;
    std::optional<ActualsTab> m_valuePageTab;
    QPointer<CardCommon> m_chartCard;
    QPointer<QWidget> m_chartView;
};
