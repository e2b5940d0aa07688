#include "home_page.h"

#include "app_menu/main_menu_header.h"
#include "pages/connect/search_device_page.h"
#include "shared/app_scope.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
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
    // Until the menu pages exist: the Connect page, and a title-only Actuals page
    // shown once a sensor is connected (not after "Connection Without Validation").
    auto *connectPage = new SearchDevicePage(scope, m_pageStack);
    auto *actuals = new QLabel(m_pageStack);
    actuals->setObjectName(QStringLiteral("actualsPage"));
    actuals->setAlignment(Qt::AlignCenter);
    m_pageStack->addWidget(connectPage);
    m_pageStack->addWidget(actuals);
    connect(connectPage, &SearchDevicePage::sensorConnected, this, [this, actuals](bool withoutValidation) {
        if (!withoutValidation)
            m_pageStack->setCurrentWidget(actuals);
        retranslate();
    });
    AppLocalizations::instance().bindTexts(this, [this, actuals] {
        actuals->setText(L("Actuals"));
        retranslate();
    });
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
    m_title->setText(m_pageStack->currentIndex() == 1 ? L("Actuals") : L("Connect"));
}
