#include "home_page.h"

#include "app_menu/main_menu_header.h"
#include "app_menu/page_table.h"
#include "app_menu/placeholder_pages.h"
#include "shared/after_first_frame.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "shared/icons.h"
#include "shared/page_base.h"
#include "shared/privileged_access_guard.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAppBarHeight = 64;
const QColor kUpdateOrange(0xff, 0x98, 0x00);

QToolButton *appBarButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The drawer's list. A click or a key opens an entry through the list's own signals
// (clicked, activated); it tells the window while it handles one, so that a selection
// made by anything else (the toggle action of assistive technology, which only selects
// the entry) can open the page too.
class MenuList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // True while the list handles a mouse or key event of its own.
    bool handlingInput() const { return m_input > 0; }

protected:
    void mousePressEvent(QMouseEvent *event) override { handle([&] { QListWidget::mousePressEvent(event); }); }
    void mouseMoveEvent(QMouseEvent *event) override { handle([&] { QListWidget::mouseMoveEvent(event); }); }
    void mouseReleaseEvent(QMouseEvent *event) override { handle([&] { QListWidget::mouseReleaseEvent(event); }); }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        handle([&] { QListWidget::mouseDoubleClickEvent(event); });
    }
    void keyPressEvent(QKeyEvent *event) override { handle([&] { QListWidget::keyPressEvent(event); }); }

private:
    template<typename F>
    void handle(F &&f)
    {
        ++m_input;
        f();
        --m_input;
    }
    int m_input = 0;
};

} // namespace

HomePage::HomePage(LogTarget logTarget, AppScope &scope, QWidget *parent)
    : QWidget(parent), m_logTarget(logTarget), m_scope(scope)
{
    setObjectName(QStringLiteral("homePage"));
    resize(1100, 720);
    setMinimumSize(360, 480);

    const Edition edition = AppConfig::hasShared() ? AppConfig::shared().edition : Edition::customer;
    m_vm = new HomeViewModel(scope.communicationService(), scope.qrSensor(), edition,
                             [this](QString feature) { return PrivilegedAccessGuard::ensureUnlocked(this, feature); },
                             this);

    // App bar: drawer button (or back for a page opened from another), title, the
    // page's actions, the connection button.
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground);
    m_appBar->setFixedHeight(kAppBarHeight);
    m_menuButton = appBarButton(m_appBar, QStringLiteral("drawerButton"));
    m_title = new QLabel(m_appBar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_updateButton = appBarButton(m_appBar, QStringLiteral("updateAvailableButton"));
    m_connectionButton = new ConnectionStatusIcon(false, ConnProtocolType::Modbus, m_appBar);
    m_connectionButton->setObjectName(QStringLiteral("connectionButton"));
    auto *barLayout = new QHBoxLayout(m_appBar);
    barLayout->setContentsMargins(8, 0, 12, 0);
    barLayout->setSpacing(4);
    barLayout->addWidget(m_menuButton);
    barLayout->addSpacing(8);
    barLayout->addWidget(m_title, 1);
    // The shown page's own actions, then the window's.
    m_pageActionsLayout = new QHBoxLayout;
    m_pageActionsLayout->setContentsMargins(0, 0, 0, 0);
    m_pageActionsLayout->setSpacing(4);
    barLayout->addLayout(m_pageActionsLayout);
    barLayout->addWidget(m_updateButton);
    barLayout->addWidget(m_connectionButton);

    // Drawer: the menu header, then one entry per menu page of the edition.
    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("drawer"));
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    m_drawer->setFixedWidth(drawerWidth);
    auto *drawerLayout = new QVBoxLayout(m_drawer);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    drawerLayout->setSpacing(0);
    m_menuHeader = new MainMenuHeader(m_drawer);
    m_menuHeader->setFixedHeight(190);
    drawerLayout->addWidget(m_menuHeader);
    auto *menuList = new MenuList(m_drawer);
    m_menuList = menuList;
    m_menuList->setObjectName(QStringLiteral("menuList"));
    m_menuList->setFrameShape(QFrame::NoFrame);
    m_menuList->setIconSize(QSize(24, 24));
    m_menuList->setSpacing(1);
    m_menuList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    drawerLayout->addWidget(m_menuList, 1);

    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));

    // Lies over the page while the narrow drawer is open; a click closes the drawer.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("drawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->setStyleSheet(QStringLiteral("QWidget#drawerScrim { background-color: rgba(0, 0, 0, 96); }"));
    m_scrim->hide();
    m_scrim->installEventFilter(this);

    m_bodyLayout = new QHBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_bodyLayout->addWidget(m_pageStack, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addLayout(m_bodyLayout, 1);

    // The Connect page: made once, alive for the window's life.
    const MenuPageEntry &connectEntry = menuPageEntry(MenuPageEnum::connect);
    m_connectPage = connectEntry.make ? connectEntry.make(scope, m_pageStack)
                                      : new TitleOnlyPage(menuPageTitle(MenuPageEnum::connect), m_pageStack);
    if (m_connectPage->objectName().isEmpty())
        m_connectPage->setObjectName(QStringLiteral("page-connect"));
    m_pageStack->addWidget(m_connectPage);
    attachPage(m_connectPage);
    if (connectEntry.attach)
        connectEntry.attach(m_connectPage, *m_vm);

    connect(m_menuButton, &QToolButton::clicked, this, [this] { setDrawerOpen(!isDrawerOpen()); });
    connect(m_menuList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { runDetached(onMenuItemChanged(m_menuList->row(item))); });
    connect(m_menuList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { runDetached(onMenuItemChanged(m_menuList->row(item))); });
    // Assistive technology selects an entry without a click: it opens the page as a click
    // does. The window's own selection (rebuildDrawer) is made with the list's signals blocked.
    connect(m_menuList, &QListWidget::itemSelectionChanged, this, [this, menuList] {
        const QList<QListWidgetItem *> selected = menuList->selectedItems();
        if (menuList->handlingInput() || selected.size() != 1)
            return;
        const int row = menuList->row(selected.first());
        if (row != m_vm->selectedMenuIndex())
            runDetached(onMenuItemChanged(row));
    });
    connect(m_updateButton, &QToolButton::clicked, this, [this] {
        runDetached(onMenuItemChanged(int(m_vm->menuPages().indexOf(MenuPageEnum::about))));
    });
    connect(m_connectionButton, &ConnectionStatusIcon::clicked, this, [this] { runDetached(toggleConnection()); });
    connect(m_vm, &HomeViewModel::changed, this, &HomePage::rebuild);
    connect(m_vm, &HomeViewModel::connectionLost, this,
            [this](const QString &reason) { runDetached(tellConnectionLost(reason)); });
    icons::followPalette(this, [this] { rebuild(); });
    AppLocalizations::instance().bindTexts(this, [this] { retranslate(); });

    applyLayoutMode();
    rebuild();
    m_vm->start();
    // The check's network and TLS libraries are not needed for the first frame.
    runAfterFirstFrame(this, [this] { runDetached(checkForSoftwareUpdate()); });
}

HomePage::~HomePage()
{
    m_vm->dispose();
}

HomePage *HomePage::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *home = qobject_cast<HomePage *>(const_cast<QWidget *>(w)))
            return home;
    }
    return nullptr;
}

void HomePage::switchToConnectPage(const QWidget *context)
{
    if (HomePage *home = of(context))
        home->switchToConnectPage();
}

void HomePage::switchToConnectPage()
{
    const int index = int(m_vm->menuPages().indexOf(MenuPageEnum::connect));
    if (index < 0)
        return;
    closeDialogsAbove();
    runDetached(onMenuItemChanged(index));
}

void HomePage::closeDialogsAbove()
{
    // Dialogs and pages opened above the main window; the busy dialog belongs to the
    // operation that opened it and is closed by it.
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible() && !qobject_cast<LoadingDialogWidget *>(dialog))
            dialog->reject();
    }
}

QWidget *HomePage::currentPage() const
{
    return m_pageStack->currentWidget();
}

QString HomePage::title() const
{
    return m_title->text();
}

QCoro::Task<> HomePage::onMenuItemChanged(int index)
{
    QPointer<HomePage> self(this);
    const QList<MenuPageEnum> pages = m_vm->menuPages();
    auto *shown = qobject_cast<PageBase *>(m_page.data());
    if (shown && index >= 0 && index < pages.size() && pages.at(index) != m_vm->selectedMenuPage()) {
        // The page shown may keep the window (an update that runs asks first).
        const auto asked = shown->confirmLeave();
        const bool leave = co_await asked;
        if (!self)
            co_return;
        if (!leave) {
            rebuildDrawer();
            co_return;
        }
    }
    co_await m_vm->onMenuItemChanged(index);
    if (!self)
        co_return;
    // The highlighted entry stays the page shown (also after a refused password).
    rebuildDrawer();
    if (isNarrow())
        setDrawerOpen(false);
}

void HomePage::openPage(MenuPageEnum page)
{
    m_vm->openPage(page);
}

void HomePage::onSensorConnected()
{
    m_vm->onSensorConnected();
}

void HomePage::setConnectAction(HomeViewModel::ConnectAction action)
{
    m_vm->setConnectAction(std::move(action));
}

void HomePage::onActualsPageIndexChanged(int index)
{
    m_vm->onActualsPageIndexChanged(index);
}

void HomePage::onConfigPageIndexChanged(int index)
{
    m_vm->onConfigPageIndexChanged(index);
}

QCoro::Task<> HomePage::toggleConnection()
{
    co_await m_vm->toggleConnection();
}

QCoro::Task<> HomePage::tellConnectionLost(QString reason)
{
    // One notice at a time: a second loss while it is open changes nothing it says.
    if (m_lostNotice)
        co_return;
    QPointer<HomePage> self(this);
    QString text = L("The connection to the sensor was lost.");
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    QPointer<AlertConfirmDialog> dialog = new AlertConfirmDialog(L("Connection lost"), text, L("Connect"), L("Close"), this);
    dialog->setObjectName(QStringLiteral("connectionLostNotice"));
    m_lostNotice = dialog;
    dialog->open();
    const std::optional<int> result = co_await DialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
    if (!self || result != AlertConfirmDialog::Confirmed || m_vm->isConnected())
        co_return;
    co_await m_vm->toggleConnection();
}

QCoro::Task<> HomePage::checkForSoftwareUpdate()
{
    QPointer<HomePage> self(this);
    const std::optional<bool> available = co_await isSoftwareUpdateAvailable();
    if (self && available.value_or(false))
        m_vm->setUpdateAvailable(true);
}

void HomePage::rebuild()
{
    // A page being made may change the state (its first tab); that change is drawn
    // after the page is in place, not from inside its making.
    if (m_rebuilding) {
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    do {
        m_rebuildAgain = false;
        rebuildPageArea();
        rebuildDrawer();
        rebuildAppBar();
    } while (m_rebuildAgain);
    m_rebuilding = false;
}

QWidget *HomePage::makePage(MenuPageEnum page, Variant variant)
{
    switch (variant) {
    case Variant::disconnected: {
        auto *view = new DisconnectedView(m_pageStack);
        view->setObjectName(QStringLiteral("disconnectedPlaceholder"));
        return view;
    }
    case Variant::locked: return new LockedPlaceholder(m_pageStack);
    case Variant::page: break;
    }
    const MenuPageEntry &entry = menuPageEntry(page);
    QWidget *made = entry.make ? entry.make(m_scope, m_pageStack) : new TitleOnlyPage(menuPageTitle(page), m_pageStack);
    if (made->objectName().isEmpty())
        made->setObjectName(QStringLiteral("page-") + menuPageName(page));
    attachPage(made);
    if (entry.attach)
        entry.attach(made, *m_vm);
    return made;
}

void HomePage::attachPage(QWidget *page)
{
    auto *base = qobject_cast<PageBase *>(page);
    if (!base)
        return;
    connect(base, &PageBase::connectPageRequested, this, qOverload<>(&HomePage::switchToConnectPage));
    connect(base, &PageBase::pageRequested, this, &HomePage::openPage);
    connect(base, &PageBase::appBarActionsChanged, this, [this] {
        // Redrawn for the page shown only.
        rebuildAppBar();
    });
}

void HomePage::rebuildPageActions(const QColor &iconColor)
{
    auto *page = qobject_cast<PageBase *>(m_pageStack->currentWidget());
    const QList<AppBarAction> actions = page && !m_pushedShown ? page->appBarActions() : QList<AppBarAction>();
    QStringList names;
    for (const AppBarAction &action : actions)
        names << action.objectName;
    if (page != m_pageActionsOf || names != m_pageActionNames) {
        // Later: the change may come from a click on one of them.
        for (QToolButton *button : std::as_const(m_pageActions)) {
            button->hide();
            button->deleteLater();
        }
        m_pageActions.clear();
        m_pageActionsOf = page;
        m_pageActionNames = names;
        for (const AppBarAction &action : actions) {
            QToolButton *button = appBarButton(m_appBar, action.objectName);
            m_pageActionsLayout->addWidget(button);
            m_pageActions << button;
        }
    }
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QToolButton *button = m_pageActions.at(i);
        const AppBarAction &action = actions.at(i);
        button->setIcon(icons::appBar(action.icon, iconColor));
        button->setToolTip(L(action.englishName));
        button->setAccessibleName(button->toolTip());
        // The trigger of the state drawn now (the page may have changed it).
        button->disconnect(this);
        connect(button, &QToolButton::clicked, this, [trigger = action.trigger] {
            if (trigger)
                trigger();
        });
    }
}

void HomePage::rebuildPageArea()
{
    const MenuPageEnum page = m_vm->selectedMenuPage();
    std::optional<PageKey> key;
    if (page != MenuPageEnum::connect) {
        const MenuPageEntry &entry = menuPageEntry(page);
        Variant variant = Variant::page;
        if (entry.needsConnection && !m_vm->isConnected())
            variant = Variant::disconnected;
        else if (page == MenuPageEnum::factory && !PrivilegedAccessGuard::isUnlocked())
            // A connection that arrived while the Factory entry was shown does not
            // open the page past the lock.
            variant = Variant::locked;
        key = PageKey{page, variant, entry.rebuildOnConnect ? m_vm->connectCounter() : 0};
    }
    if (key != m_pageKey || (key && !m_page)) {
        // The page left is dropped with its state; its view model goes with it.
        if (m_page) {
            m_pageStack->removeWidget(m_page);
            m_page->hide();
            // Deleted from the event loop: the change may come from a slot of the page itself.
            QTimer::singleShot(0, m_pageStack, [left = QPointer<QWidget>(m_page)] { delete left.data(); });
            m_page = nullptr;
        }
        m_pageKey = key;
        if (key) {
            m_page = makePage(key->page, key->variant);
            m_pageStack->addWidget(m_page);
        }
    }
    m_pageStack->setCurrentWidget(m_page ? m_page.data() : m_connectPage);
}

void HomePage::rebuildDrawer()
{
    const QColor text = palette().color(QPalette::WindowText);
    const QColor selected = palette().color(QPalette::Highlight);
    const QList<MenuDestinations> entries =
        AppConfig::hasShared() ? initMenuDestinations(text, selected) : QList<MenuDestinations>();
    const int current = m_vm->selectedMenuIndex();
    // The chosen entry sits on a pill of the highlight colour.
    QColor pill = selected;
    pill.setAlphaF(0.22f);
    QColor hover = text;
    hover.setAlphaF(0.08f);
    const auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    const QString sheet =
        QStringLiteral("QListWidget#menuList { background: transparent; padding: 6px 8px; outline: none; }"
                       "QListWidget#menuList::item { padding: 8px 12px; border-radius: 20px; color: %1; }"
                       "QListWidget#menuList::item:hover { background: %2; }"
                       "QListWidget#menuList::item:selected { background: %3; color: %1; }"
                       "QListWidget#menuList::item:focus { border: 1px solid %4; }")
            .arg(text.name(), rgba(hover), rgba(pill), selected.name());
    // A new style sheet polishes and repaints the whole list: only when the colours changed.
    if (m_menuList->styleSheet() != sheet)
        m_menuList->setStyleSheet(sheet);
    const QSignalBlocker block(m_menuList);
    if (m_menuList->count() != entries.size()) {
        m_menuList->clear();
        for (int i = 0; i < entries.size(); ++i)
            m_menuList->addItem(new QListWidgetItem);
    }
    for (int i = 0; i < entries.size(); ++i) {
        QListWidgetItem *item = m_menuList->item(i);
        const bool isCurrent = i == current;
        item->setText(entries[i].label);
        item->setIcon(isCurrent ? entries[i].selectedIcon : entries[i].icon);
        item->setData(Qt::AccessibleTextRole, entries[i].label);
        item->setData(Qt::UserRole, int(entries[i].page));
        QFont font = m_menuList->font();
        font.setWeight(isCurrent ? QFont::DemiBold : QFont::Normal);
        item->setFont(font);
    }
    if (current >= 0)
        m_menuList->setCurrentRow(current);
    else
        m_menuList->setCurrentRow(-1);
}

void HomePage::rebuildAppBar()
{
    const QColor iconColor = palette().color(QPalette::WindowText);
    // A page opened from another one (not in the drawer, such as the password manager)
    // covers the whole window with its own bar until it is closed.
    const bool pushed = m_vm->selectedMenuIndex() < 0;
    m_appBar->setVisible(!pushed);
    if (pushed != m_pushedShown) {
        m_pushedShown = pushed;
        applyLayoutMode();
    }
    m_menuButton->setIcon(icons::menu(iconColor));

    rebuildPageActions(iconColor);
    m_updateButton->setVisible(m_vm->isUpdateAvailable());
    m_updateButton->setIcon(icons::appBar(AppBarIcon::update, kUpdateOrange));
    m_connectionButton->setConnected(m_vm->isConnected());

    m_title->setText(L(m_vm->pageTitle()));
    m_menuButton->setToolTip(L("Open navigation menu"));
    m_updateButton->setToolTip(L("New version available"));
    for (QToolButton *button : {m_menuButton, m_updateButton})
        button->setAccessibleName(button->toolTip());
    m_menuList->setAccessibleName(L("Navigation menu"));
}

void HomePage::retranslate()
{
    rebuildDrawer();
    rebuildAppBar();
}

bool HomePage::isDrawerOpen() const
{
    return m_drawerOpen;
}

void HomePage::setDrawerOpen(bool open)
{
    m_drawerOpen = open;
    applyLayoutMode();
}

void HomePage::applyLayoutMode()
{
    const bool narrow = isNarrow();
    if (m_narrowApplied != narrow) {
        // Docked and open when wide; lying over the page and closed at first when narrow.
        m_drawerOpen = !narrow;
        m_narrowApplied = narrow;
        if (narrow)
            m_bodyLayout->removeWidget(m_drawer);
        else if (m_bodyLayout->indexOf(m_drawer) < 0)
            m_bodyLayout->insertWidget(0, m_drawer);
    }
    m_drawer->setVisible(m_drawerOpen && !m_pushedShown);
    if (narrow && !m_pushedShown) {
        const QRect area(0, kAppBarHeight, width(), height() - kAppBarHeight);
        m_scrim->setGeometry(area);
        m_scrim->setVisible(m_drawerOpen);
        m_scrim->raise();
        m_drawer->setGeometry(0, kAppBarHeight, drawerWidth, area.height());
        m_drawer->raise();
    } else {
        m_scrim->hide();
    }
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayoutMode();
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        setDrawerOpen(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HomePage::closeEvent(QCloseEvent *event)
{
    m_vm->dispose();
    QWidget::closeEvent(event);
}
