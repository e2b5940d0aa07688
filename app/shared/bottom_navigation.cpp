/*
 * Builds the bottom tab bar of pages of tabs and makes its tabs readable to screen readers.
 * makeBottomNavigationBar installs an accessibility factory once per process. That factory gives
 * each NavigationTabBar a NavigationBarAccessible, which makes one NavigationTabAccessible per tab
 * when first asked for and registers it in Qt's accessibility cache. makeTabFrame stacks a scroll
 * area over such a bar, and showTabPage puts a page's content, wrapped in a card, into that scroll
 * area.
 */
#include "shared/bottom_navigation.h"

#include "qr_widgets/common/frames.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The bar of a page of tabs. A class of its own, so that the accessibility bus shows it
// through NavigationBarAccessible.
class NavigationTabBar : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;
};

// One tab on the accessibility bus: a page tab named by its title, selected while it is the
// chosen one (Qt's own tabs only say "focused", which screen readers do not read as the
// chosen page), and pressed to choose it.
class NavigationTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The interface stands for a position in the bar, not for one tab: after tabs are moved or
    // removed, it describes whatever tab now sits at m_index.
    NavigationTabAccessible(QTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    // Invalid once the bar is deleted (the QPointer turns null) or once removed tabs leave m_index
    // past the end.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    // A tab is not a widget, so there is no QObject to report.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_bar && m_bar->window() ? m_bar->window()->windowHandle() : nullptr;
    }
    // Looked up each time; for a NavigationTabBar Qt returns the NavigationBarAccessible the
    // factory made.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_bar->accessibleTabName(m_index);
            // Without an accessible name, the visible title is used with its mnemonic markers
            // removed: "&Settings" becomes "Settings".
            return name.isEmpty() ? QString(m_bar->tabText(m_index)).remove(QLatin1Char('&')) : name;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The bar, not the tab, holds keyboard focus, so a tab counts as focused only while it is
        // the chosen one and the bar has focus.
        const bool chosen = m_bar->currentIndex() == m_index;
        s.selectable = true;
        s.selected = chosen;
        s.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        s.focused = chosen && m_bar->hasFocus();
        s.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        s.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        return s;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_bar->tabRect(m_index);
        // tabRect is in the bar's coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; every other cast gets nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Ignored for a deleted bar or a disabled bar or tab. Otherwise setCurrentIndex chooses
        // the tab and emits currentChanged, as a click would.
        if (name == pressAction() && isValid() && m_bar->isEnabled() && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The bar on the accessibility bus: a page-tab list whose children are its tabs. The tab
// interfaces are made when first asked for and live as long as the bar's interface.
class NavigationBarAccessible : public QAccessibleWidget {
public:
    explicit NavigationBarAccessible(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~NavigationBarAccessible() override
    {
        // The interfaces registered in child() live in Qt's cache until deleted here, so they last
        // exactly as long as the bar's interface.
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Read live, so the count follows tabs as they are added and removed.
    int childCount() const override { return bar()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // Fills every position up to the one asked for, so m_tabs[i] always holds the tab at
        // position i: asking first for child 2 registers 0, 1 and 2. Entries are never dropped
        // when tabs go; isValid makes the surplus ones report invalid.
        while (m_tabs.size() <= index)
            m_tabs.append(QAccessible::registerAccessibleInterface(
                new NavigationTabAccessible(bar(), int(m_tabs.size()))));
        return QAccessible::accessibleInterface(m_tabs.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Bounded by the live count, so a cached interface past the last tab is not reported as a
        // child.
        for (qsizetype i = 0; i < m_tabs.size() && i < bar()->count(); ++i) {
            if (QAccessible::accessibleInterface(m_tabs.at(i)) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        // With no tabs currentIndex is -1, which child() turns into nullptr.
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }

private:
    // The factory makes this interface only for NavigationTabBar objects, so the widget is a
    // QTabBar.
    QTabBar *bar() const { return static_cast<QTabBar *>(widget()); }
    mutable QList<QAccessible::Id> m_tabs;
};

QAccessibleInterface *navigationBarFactory(const QString &className, QObject *object)
{
    // Qt passes the class name from the meta-object. NavigationTabBar's own Q_OBJECT gives it that
    // name, so plain QTabBars keep Qt's usual interface. Returning nullptr leaves every other
    // object to the other factories.
    if (className == QLatin1String("NavigationTabBar") && object && object->isWidgetType())
        return new NavigationBarAccessible(static_cast<QTabBar *>(object));
    return nullptr;
}

} // namespace

QTabBar *makeBottomNavigationBar(QWidget *parent)
{
    // A static's initializer runs once, so the factory is installed with the first bar however
    // many bars are made. The comma expression yields the bool to store.
    static const bool factoryInstalled = (QAccessible::installFactory(navigationBarFactory), true);
    Q_UNUSED(factoryInstalled);
    auto *bar = new NavigationTabBar(parent);
    bar->setShape(QTabBar::RoundedSouth);
    bar->setExpanding(true);
    bar->setDocumentMode(true);
    bar->setDrawBase(true);
    // StrongFocus lets Tab and clicks focus the bar, which the tab's focused state and the style
    // sheet's :focus rule depend on.
    bar->setFocusPolicy(Qt::StrongFocus);
    // With scroll buttons off, titles too long for their share of the width are cut with an
    // ellipsis at the right.
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
    // The palette() colours follow the application palette, so a theme change restyles the bar
    // with no further code.
    bar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 10px 12px; min-height: 22px; border: none; border-top: 1px solid palette(mid);"
        " background: palette(window); color: palette(window-text); }"
        "QTabBar::tab:selected { color: palette(highlight); border-top: 3px solid palette(highlight); font-weight: bold; }"
        "QTabBar::tab:hover:!selected { background: palette(alternate-base); }"
        "QTabBar:focus QTabBar::tab:selected { background: palette(alternate-base); }"));
    return bar;
}

TabFrame makeTabFrame(QWidget *page, const QStringList &titles)
{
    TabFrame frame;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    frame.scroll = new QScrollArea(page);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    // Stretch 1 gives the scroll area all the spare height; the bar keeps its own height.
    column->addWidget(frame.scroll, 1);
    frame.tabBar = makeBottomNavigationBar(page);
    // The first addTab on an empty bar makes tab 0 current and emits currentChanged, hence
    // connecting only after this returns.
    for (const QString &title : titles)
        frame.tabBar->addTab(title);
    column->addWidget(frame.tabBar);
    return frame;
}

QWidget *showTabPage(const TabFrame &frame, int index, QWidget *content)
{
    // When called from the bar's own currentChanged the index is already chosen; called from
    // elsewhere, this moves the bar and its listeners hear currentChanged.
    if (frame.tabBar->currentIndex() != index)
        frame.tabBar->setCurrentIndex(index);
    auto *card = new CardCommon(content);
    // The card does not paint its palette background.
    card->setAutoFillBackground(false);
    // The card becomes the scroll area's widget; with widgetResizable it fills the area's width
    // and scrolls when the content is taller.
    frame.scroll->setWidget(card);
    return card;
}

#include "bottom_navigation.moc"
