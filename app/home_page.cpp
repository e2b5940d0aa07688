#include "home_page.h"

#include "app_menu/main_menu_header.h"
#include "pages/actuals/actuals_page.h"
#include "pages/connect/search_device_page.h"
#include "shared/app_scope.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

HomePage::HomePage(LogTarget logTarget, AppScope &scope, QWidget *parent)
    : QWidget(parent), m_logTarget(logTarget), m_scope(scope)
{
    setObjectName(QStringLiteral("homePage"));
    resize(1100, 720);
    setMinimumSize(360, 480);

    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(64);
    auto *menuButton = new QToolButton(appBar);
    menuButton->setObjectName(QStringLiteral("drawerButton"));
    menuButton->setIcon(icons::menu(palette().color(QPalette::WindowText)));
    menuButton->setIconSize(QSize(24, 24));
    menuButton->setAutoRaise(true);
    m_title = new QLabel(appBar);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    barLayout->setSpacing(12);
    barLayout->addWidget(menuButton);
    barLayout->addWidget(m_title, 1);

    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("drawer"));
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    m_drawer->setFixedWidth(300);
    auto *drawerLayout = new QVBoxLayout(m_drawer);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    drawerLayout->setSpacing(0);
    m_menuHeader = new MainMenuHeader(m_drawer);
    m_menuHeader->setFixedHeight(240);
    drawerLayout->addWidget(m_menuHeader);
    m_drawerEntries = new QVBoxLayout;
    m_drawerEntries->setContentsMargins(12, 12, 12, 12);
    drawerLayout->addLayout(m_drawerEntries);
    drawerLayout->addStretch(1);

    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_drawer);
    body->addWidget(m_pageStack, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addLayout(body, 1);

    connect(menuButton, &QToolButton::clicked, this, [this] { setDrawerOpen(!isDrawerOpen()); });
    // The icon is drawn in the text colour of the current theme.
    icons::followPalette(menuButton, [menuButton] {
        menuButton->setIcon(icons::menu(menuButton->palette().color(QPalette::WindowText)));
    });
    // Until the menu pages exist: the Connect page, and the Actuals page made anew for
    // each connection (not after "Connection Without Validation").
    auto *connectPage = new SearchDevicePage(scope, m_pageStack);
    m_pageStack->addWidget(connectPage);
    auto actuals = std::make_shared<QPointer<ActualsPage>>();
    connect(connectPage, &SearchDevicePage::sensorConnected, this, [this, connectPage, actuals](bool withoutValidation) {
        if (withoutValidation)
            return;
        delete actuals->data();
        *actuals = new ActualsPage(m_scope, m_pageStack);
        m_pageStack->addWidget(*actuals);
        (*actuals)->setConnected(true);
        connect(*actuals, &ActualsPage::connectPageRequested, this, [this, connectPage] {
            m_pageStack->setCurrentWidget(connectPage);
            retranslate();
        });
        m_pageStack->setCurrentWidget(*actuals);
        retranslate();
    });
    AppLocalizations::instance().bindTexts(this, [this] { retranslate(); });
}

bool HomePage::isDrawerOpen() const
{
    return !m_drawer->isHidden();
}

void HomePage::setDrawerOpen(bool open)
{
    m_drawer->setVisible(open);
}

void HomePage::retranslate()
{
    // The Connect page is the first page shown.
    m_title->setText(qobject_cast<ActualsPage *>(m_pageStack->currentWidget()) ? L("Actuals") : L("Connect"));
}
