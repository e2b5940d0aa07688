// Every page of both editions, connected to the simulator, and every registered state
// of each: each focusable control has an accessible name and is in the keyboard's tab
// order. The failure names each control that is not.

#include "app_menu/page_states.h"
#include "home_page.h"
#include "shared/make_scope.h"
#include "shared/privileged_access_guard.h"
#include "shared/service_passwords.h"

#include "connection/connection_params.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "test_support/test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(BothEditions, AccessibilityWalk, ::testing::Values(Edition::customer, Edition::internal),
                         [](const ::testing::TestParamInfo<Edition> &info) {
                             return info.param == Edition::internal ? std::string("internal") : std::string("customer");
                         });

} // namespace
