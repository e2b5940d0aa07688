// Every page of both editions, connected to the simulator, and every registered state
// of each: each focusable control has an accessible name, is in the keyboard's tab
// order and offers the accessibility action of its kind, and every painted text a
// widget registers as readable is on the bus. The failure names each control that is
// not. Then one control of each kind is worked through its accessibility action and by
// a click on the main window, with the same effect; a text set through the
// accessibility interface reaches the view model.

#include "app_menu/page_states.h"
#include "home_page.h"
#include "pages/connect/search_device_page.h"
#include "pages/connect/search_device_vm.h"
#include "models/set/settings_model.h"
#include "shared/make_scope.h"
#include "shared/privileged_access_guard.h"
#include "shared/service_passwords.h"

#include "connection/connection_params.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/readable_text.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"
#include "test_support/test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr const char *kServicePassword = "w4lk-t3st"; // a test value, set into the temporary settings

// "QToolButton 'drawerButton' in HomePage 'homePage' > QWidget 'appBar'".
QString describe(const QWidget *widget)
{
    QStringList chain;
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        chain.prepend(w->objectName().isEmpty()
                          ? QLatin1String(w->metaObject()->className())
                          : QStringLiteral("%1 '%2'").arg(QLatin1String(w->metaObject()->className()), w->objectName()));
    }
    return QStringLiteral("%1 '%2' (%3) in %4")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), widget->toolTip(),
             chain.join(QStringLiteral(" > ")));
}

// A control the user works: it takes the keyboard's focus or is pressed.
bool isControl(const QWidget *widget)
{
    // A scroll area's own frame is a container; its contents are walked.
    if (widget->inherits("QScrollArea") || widget->inherits("QStackedWidget"))
        return false;
    // Text that can be selected is text; a label is a control when it has links.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard;
    // A view's viewport belongs to the view, which is walked itself.
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
        area && area->viewport() == widget)
        return false;
    // The parts Qt builds into a line edit (its clear button) belong to the edit.
    if (qobject_cast<const QLineEdit *>(widget->parentWidget()))
        return false;
    // A status picture that takes no presses.
    if (widget->focusPolicy() == Qt::NoFocus && widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton *>(widget);
}

bool offersAction(QAccessibleInterface *iface, const QString &action)
{
    return iface && iface->actionInterface() && iface->actionInterface()->actionNames().contains(action);
}

// What assistive technology uses where a user clicks, presses a key or types, by the
// kind of control: the first kind that matches decides. Empty when the control offers it.
QString missingOperation(QWidget *widget, QAccessibleInterface *iface)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const QString action = button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                     : QAccessibleActionInterface::pressAction();
        return offersAction(iface, action) ? QString() : QStringLiteral("no %1 action").arg(action);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        if (edit->isReadOnly())
            return iface->textInterface() ? QString() : QStringLiteral("its text is not readable");
        return iface->editableTextInterface() ? QString() : QStringLiteral("its text cannot be set");
    }
    if (qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget))
        return iface->textInterface() ? QString() : QStringLiteral("its text is not readable");
    if (qobject_cast<QAbstractSlider *>(widget))
        return iface->valueInterface() ? QString() : QStringLiteral("its value cannot be set");
    if (qobject_cast<QTabBar *>(widget) || qobject_cast<QAbstractItemView *>(widget)) {
        // Each entry (a tab, a row's cell) is operated on its own; the first rows stand for the rest.
        for (int i = 0; i < std::min(iface->childCount(), 64); ++i) {
            QAccessibleInterface *entry = iface->child(i);
            // Entries only: headers, the corner button and scroll bars are parts of the view.
            const QList<QAccessible::Role> entries{QAccessible::Cell, QAccessible::ListItem, QAccessible::TreeItem,
                                                   QAccessible::PageTab};
            if (!entry || !entries.contains(entry->role()) || entry->state().invisible)
                continue;
            if (!entry->actionInterface() || entry->actionInterface()->actionNames().isEmpty())
                return QStringLiteral("entry '%1' has no action").arg(entry->text(QAccessible::Name));
        }
        return {};
    }
    if (qobject_cast<QComboBox *>(widget))
        return iface->actionInterface() ? QString() : QStringLiteral("no action");
    // Any other control that takes the focus is operated through an action, a value or a text of its own.
    if ((iface->actionInterface() && !iface->actionInterface()->actionNames().isEmpty()) || iface->valueInterface()
        || iface->editableTextInterface())
        return {};
    return QStringLiteral("no accessibility action");
}

// What a control shows beside its name must be on the bus too: the chosen tab of a tab
// bar is the one selected entry, and a drop-down tells its shown option.
QString unsaidState(QWidget *widget, QAccessibleInterface *iface)
{
    if (auto *bar = qobject_cast<QTabBar *>(widget)) {
        QStringList selected;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *entry = iface->child(i);
            if (entry && entry->role() == QAccessible::PageTab && entry->state().selected)
                selected << entry->text(QAccessible::Name);
        }
        const QString chosen = bar->tabText(bar->currentIndex());
        if (selected != QStringList{chosen})
            return QStringLiteral("tab '%1' is chosen, the bus selects [%2]").arg(chosen, selected.join(u','));
        return {};
    }
    if (auto *dropDown = qobject_cast<DropDownButton *>(widget); dropDown && !dropDown->text().isEmpty()) {
        if (iface->text(QAccessible::Description) != dropDown->text()
            && iface->text(QAccessible::Value) != dropDown->text())
            return QStringLiteral("shown option '%1' not on the bus").arg(dropDown->text());
    }
    return {};
}

// A painted text registered as readable must be on the bus: in the name, the value or
// the description of its widget's accessible interface.
bool busShows(QWidget *widget, const QString &text)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return false;
    const QString shown = text.simplified();
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
        if (iface->text(t).simplified().contains(shown))
            return true;
    }
    return false;
}

// The problems of every visible, enabled control in the visible windows.
QStringList walk()
{
    QStringList problems;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *widget : widgets) {
            if (widget->isVisible() && hasReadableText(widget) && !readableText(widget).trimmed().isEmpty()
                && !busShows(widget, readableText(widget)))
                problems << QStringLiteral("painted text '%1' not on the bus: ").arg(readableText(widget))
                                + describe(widget);
            if (!widget->isVisible() || !widget->isEnabled() || widget->isWindow() || !isControl(widget))
                continue;
            // The name a screen reader reads: the accessible name, else what the
            // control shows (a button's text).
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name) : widget->accessibleName();
            if (name.trimmed().isEmpty())
                problems << QStringLiteral("no accessible name: ") + describe(widget);
            if (!(widget->focusPolicy() & Qt::TabFocus))
                problems << QStringLiteral("not in the tab order: ") + describe(widget);
            if (accessible) {
                if (const QString missing = missingOperation(widget, accessible); !missing.isEmpty())
                    problems << QStringLiteral("%1: ").arg(missing) + describe(widget);
                if (const QString unsaid = unsaidState(widget, accessible); !unsaid.isEmpty())
                    problems << QStringLiteral("%1: ").arg(unsaid) + describe(widget);
            }
        }
    }
    problems.removeDuplicates();
    return problems;
}

void closeDialogs()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible()
                                                          && !qobject_cast<LoadingDialogWidget *>(dialog))
            dialog->reject();
    }
    QTest::qWait(50);
}

class AccessibilityWalk : public ::testing::TestWithParam<Edition> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // The connection copies the definitions into the application-data folder.
        qputenv("LOCALAPPDATA", m_data.path().toLocal8Bit());
        PrivilegedAccessGuard::resetForTests();
        scope = makeScope(ScopeOptions{GetParam(), false, QStringLiteral("en"), {}});
        // The Factory entry opens after its password (a test value in the temporary settings).
        ASSERT_TRUE(service_passwords::storePassword(QString::fromLatin1(kServicePassword),
                                                     *service_passwords::openInstallationSettings()));
        home = std::make_unique<HomePage>(LogTarget{}, *scope);
        home->resize(1100, 720);
        home->show();
    }
    void TearDown() override
    {
        finishNavigation();
        home.reset();
        runTask(ComServiceManager::instance().stopWorker());
        scope.reset();
    }

    // The simulator connected as the Connect page leaves it: its sensor type loaded,
    // QrSensor filled, the window told.
    void connect()
    {
        ConfigManager &catalogue = ConfigManager::instance();
        const QString base = m_data.path();
        ASSERT_TRUE(runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(catalogue.loadParadef(base)));
        ASSERT_TRUE(runTask(catalogue.loadUnitdef(base)));
        scope->qrSensor().setConfiguration(*catalogue.config());
        CommunicationService &service = scope->communicationService();
        service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(service.init());
        ASSERT_TRUE(runTask(service.connect(false)));
        home->onSensorConnected();
        ASSERT_TRUE(waitUntil([&] { return home->viewModel().isConnected(); }));
    }
    void show(MenuPageEnum page)
    {
        finishNavigation();
        // A state of the Connect page leaves the sensor disconnected: the pages after it
        // are walked connected again.
        if (!home->viewModel().isConnected())
            connect();
        const int index = int(home->viewModel().menuPages().indexOf(page));
        if (index >= 0)
            m_navigation = home->onMenuItemChanged(index); // the Factory entry waits for its password prompt
        else
            home->openPage(page);
        // The Factory entry's prompt may take longer than a moment on a loaded machine:
        // waited for until it shows or the choice has ended.
        waitUntil([this] { return PrivilegedAccessGuard::activeDialog() || !m_navigation || m_navigation->isReady(); });
        QTest::qWait(300);
        if (ServicePasswordDialog *prompt = PrivilegedAccessGuard::activeDialog()) {
            for (const QString &problem : walk())
                promptProblems << QStringLiteral("password prompt: ") + problem;
            prompt->passwordField()->setText(QString::fromLatin1(kServicePassword));
            prompt->okButton()->click();
            finishNavigation();
            QTest::qWait(300);
        }
    }
    // Closes what is open and lets the last choice end before the next one.
    void finishNavigation()
    {
        closeDialogs();
        if (m_navigation) {
            runTask(std::move(*m_navigation));
            m_navigation.reset();
        }
    }
    // The pages the window offers in this edition.
    QList<MenuPageEnum> pages() const
    {
        QList<MenuPageEnum> shown = home->viewModel().menuPages();
        if (GetParam() == Edition::internal)
            shown << MenuPageEnum::passwordManager << MenuPageEnum::normcurveWriter << MenuPageEnum::registerTool
                  << MenuPageEnum::factoryForms;
        return shown;
    }

    std::unique_ptr<AppScope> scope;
    std::unique_ptr<HomePage> home;
    QStringList promptProblems;

private:
    QTemporaryDir m_data;
    std::optional<QCoro::Task<>> m_navigation;
};

TEST_P(AccessibilityWalk, EveryControlOfEveryPageAndStateHasANameAndIsInTheTabOrder)
{
    connect();
    QStringList problems;
    const auto record = [&](const QString &where) {
        for (const QString &problem : walk())
            problems << where + QStringLiteral(": ") + problem;
    };
    for (MenuPageEnum page : pages()) {
        show(page);
        if (page == MenuPageEnum::factory) {
            EXPECT_EQ(home->currentPage()->objectName(), QStringLiteral("factoryPage")) << "walked past the lock";
        }
        record(menuPageName(page));
        for (const PageState &state : pageStatesOf(page)) {
            show(page);
            runTask(state.enter(home->currentPage()));
            QTest::qWait(200);
            record(QStringLiteral("%1 --state=%2").arg(menuPageName(page), QLatin1String(state.name)));
        }
    }
    problems << promptProblems;
    problems.removeDuplicates();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// How a control is worked: as a user does (a mouse click) or as assistive technology
// does (the accessibility action of the control's kind).
enum class Way { click, action };

void work(QWidget *control, Way way)
{
    if (way == Way::click) {
        QTest::mouseClick(control, Qt::LeftButton);
        return;
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr) << describe(control).toStdString();
    const auto *button = qobject_cast<QAbstractButton *>(control);
    const QString action = button && button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                           : QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action)) << describe(control).toStdString();
    iface->actionInterface()->doAction(action);
}

// The drawer entry of `page`, clicked or worked through its accessible cell's action.
void workDrawerEntry(QListWidget *list, MenuPageEnum page, Way way)
{
    int row = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toInt() == int(page))
            row = i;
    }
    ASSERT_GE(row, 0);
    if (way == Way::click) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        return;
    }
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    QAccessibleInterface *entry = nullptr;
    for (int i = 0; i < view->childCount() && !entry; ++i) {
        if (view->child(i) && view->child(i)->text(QAccessible::Name) == list->item(row)->text())
            entry = view->child(i);
    }
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->actionInterface(), nullptr);
    const QStringList actions = entry->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    entry->actionInterface()->doAction(actions.first());
}

bool menuShown()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu *>(top) && top->isVisible())
            return true;
    }
    return false;
}

void closeMenus()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
            menu->close();
    }
}

// One control of each kind on the main window: worked by a click and through its
// accessibility action from the same starting point, it has the same effect.
TEST_P(AccessibilityWalk, EveryKindOfControlReactsToItsAccessibilityActionAsToAClick)
{
    auto *connectPage = qobject_cast<SearchDevicePage *>(home->connectPage());
    ASSERT_NE(connectPage, nullptr);
    SearchDeviceVm &vm = connectPage->viewModel();
    const auto child = [&](QWidget *parent, const char *name) {
        auto *found = parent->findChild<QWidget *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto toConnectPage = [&] {
        finishNavigation();
        home->switchToConnectPage();
        ASSERT_TRUE(waitUntil([&] { return home->currentPage() == connectPage; }));
    };
    struct Kind {
        const char *kind;
        std::function<void()> prepare;
        std::function<void(Way)> work;
        std::function<QString()> effect;
    };
    const QList<Kind> kinds{
        {"drawer entry", toConnectPage,
         [&](Way way) { workDrawerEntry(home->menuList(), MenuPageEnum::about, way); },
         [&] { return menuPageName(home->viewModel().selectedMenuPage()); }},
        {"tool button (the drawer button)", [&] { home->setDrawerOpen(true); },
         [&](Way way) { work(child(home.get(), "drawerButton"), way); },
         [&] { return QString::number(home->isDrawerOpen()); }},
        {"radio button (connection type)",
         [&] {
             toConnectPage();
             vm.setProtocol(InterfaceProtoEnum::sim);
         },
         [&](Way way) {
             auto *choice = connectPage->findChild<RadioGroupCommon *>(QStringLiteral("protocolChoice"));
             ASSERT_NE(choice, nullptr);
             work(choice->button(1), way);
         },
         [&] {
             // The TCP section is made when Modbus TCP is first chosen.
             const auto *port = connectPage->findChild<QWidget *>(QStringLiteral("portField"));
             return QStringLiteral("%1 tcp fields %2").arg(int(vm.protocol())).arg(port && port->isVisible());
         }},
        {"check box (service adapter)",
         [&] {
             toConnectPage();
             vm.setProtocol(InterfaceProtoEnum::modbusRtu);
             vm.setUseServiceAdapter(false);
         },
         [&](Way way) {
             auto *check = connectPage->findChild<CheckboxCommon *>(QStringLiteral("serviceAdapterCheck"));
             ASSERT_NE(check, nullptr);
             work(check->box(), way);
         },
         [&] { return QString::number(vm.useServiceAdapter()); }},
        {"icon button (the connection button)",
         [&] {
             finishNavigation();
             if (!home->viewModel().isConnected())
                 connect();
         },
         [&](Way way) { work(home->connectionButton(), way); },
         [&] { return QString::number(home->viewModel().isConnected()); }},
        {"drop-down (theme)",
         [&] {
             closeMenus();
             show(MenuPageEnum::settings);
         },
         [&](Way way) {
             auto *choice = home->currentPage()->findChild<DropDownMenuCommon *>(QStringLiteral("themeChoice"));
             ASSERT_NE(choice, nullptr);
             work(choice->button(), way);
         },
         [&] { return QString::number(menuShown()); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.kind);
        QStringList before, after;
        for (Way way : {Way::click, Way::action}) {
            kind.prepare();
            before << kind.effect();
            kind.work(way);
            // A press action clicks after a short animation; a connect takes its time.
            waitUntil([&] { return kind.effect() != before.last(); });
            after << kind.effect();
        }
        EXPECT_EQ(before.at(0), before.at(1)) << "both start alike";
        EXPECT_NE(after.at(0), before.at(0)) << "the click does something";
        EXPECT_EQ(after.at(1), after.at(0)) << "the action does what the click does";
    }
    closeMenus();
}

// Text set through the accessibility interface, without focus or key events, is what
// the Connect page's view model holds, and what it connects with.
TEST_P(AccessibilityWalk, TextSetThroughTheAccessibilityInterfaceReachesTheViewModel)
{
    auto *connectPage = qobject_cast<SearchDevicePage *>(home->connectPage());
    ASSERT_NE(connectPage, nullptr);
    SearchDeviceVm &vm = connectPage->viewModel();
    vm.setProtocol(InterfaceProtoEnum::modbusTcp);
    QTest::qWait(50);
    const auto setText = [&](const char *field, const QString &text) {
        auto *edit = connectPage->findChild<TextFieldCommon *>(QLatin1String(field));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit->lineEdit());
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->editableTextInterface(), nullptr);
        iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), text);
        EXPECT_EQ(edit->text(), text);
    };
    setText("ipAddressField", QStringLiteral("127.0.0.9"));
    setText("portField", QStringLiteral("5799"));
    EXPECT_EQ(vm.settings().ipAddress(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(vm.settings().port(), QStringLiteral("5799"));
}

INSTANTIATE_TEST_SUITE_P(BothEditions, AccessibilityWalk, ::testing::Values(Edition::customer, Edition::internal),
                         [](const ::testing::TestParamInfo<Edition> &info) {
                             return info.param == Edition::internal ? std::string("internal") : std::string("customer");
                         });

} // namespace
