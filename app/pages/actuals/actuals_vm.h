#pragma once

#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class ComServiceManager;

// The tabs of the actuals page in declaration order; the value is the tab's identity
// reported to the main window (ActualsPageEnum act, extended, raw, chart).
enum class ActualsTab { actuals = 0, valueTab = 1, raw = 2, chart = 3 };

// The state of the actuals page without its widgets: whether a sensor is connected, the
// visible tabs (RAW only while the privileged-access lock is open), the shown tab, and
// the tab choice, which first stops the live-value worker. The latest choice wins.
class ActualsVm : public PageViewModel {
    Q_OBJECT
public:
    // Whether the run-wide privileged-access lock is open.
    using UnlockedQuery = std::function<bool()>;

    ActualsVm(ComServiceManager &workers, UnlockedQuery unlocked, QObject *parent = nullptr);

    // Actuals, Values, then RAW only while the lock is open, then Chart.
    static QList<ActualsTab> visibleTabs(bool unlocked);
    QList<ActualsTab> tabs() const { return m_tabs; }
    // The position of the shown tab among the visible tabs, and that tab.
    int position() const { return m_position; }
    ActualsTab shownTab() const;
    // The position the tab bar shows: a choice under way counts as made.
    int shownPosition() const { return m_requested.value_or(m_position); }
    bool isConnected() const { return m_connected; }
    // The chart tab was chosen once since the page was made (its view stays alive).
    bool isChartCreated() const { return m_chartCreated; }

    // The main window's connection flag.
    void setConnected(bool connected);
    // Takes the lock's state again; a stored position beyond the visible tabs goes back
    // to the first tab. True when the tabs changed.
    bool refreshTabs();

    // Chooses the tab at `position`: out of range, the shown one, RAW with the lock
    // closed, or no connection only emit selectionRefused. Otherwise the worker is
    // stopped first; a later choice made meanwhile wins.
    QCoro::Task<> chooseTab(int position);

signals:
    // The connection flag or the tabs changed: the page rebuilds.
    void changed();
    // A choice was refused: the tab bar goes back to shownPosition().
    void selectionRefused();
    // The chart tab is chosen for the first time: its view is made before the wait.
    void chartCreated();
    // The chosen tab is shown now (its value page is made anew).
    void tabChosen(ActualsTab tab);

private:
    ComServiceManager &m_workers;
    UnlockedQuery m_unlocked;
    bool m_connected = true;
    int m_position = 0;
    QList<ActualsTab> m_tabs;
    bool m_chartCreated = false;
    std::optional<int> m_requested;
    Requests m_choices;
};
