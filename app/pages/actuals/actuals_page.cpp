#include "pages/actuals/actuals_page.h"

#include "pages/actuals/value_tab_page.h"
#include "pages/actuals/values_page.h"
#include "pages/chart/chart_page.h"
#include "pages/extended_value/extended_values_page.h"
#include "pages/raw_values/raw_values_page.h"
#include "shared/bottom_navigation.h"

#include "qr_i18n/app_localizations.h"
#include "qr_sensor/com_service_manager.h"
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

ActualsPage::UnlockedQuery &unlockedQuery()
{
    static ActualsPage::UnlockedQuery query;
    return query;
}

// The grey "Disconnected" view: a link-off icon, 12 px, the text.
QWidget *disconnectedView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    const QColor grey(0x9e, 0x9e, 0x9e);
    auto *icon = new QLabel(view);
    icon->setPixmap(commonIconPixmap(CommonIcon::LinkOff, grey, 48, view->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(12);
    auto *text = new QLabel(QStringLiteral("Disconnected"), view);
    text->setAlignment(Qt::AlignCenter);
    QFont f = text->font();
    f.setPixelSize(22);
    text->setFont(f);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, grey);
    text->setPalette(palette);
    text->setObjectName(QStringLiteral("disconnectedText"));
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

} // namespace

QWidget *ActualsPage::createChartView(AppScope &scope, QWidget *parent)
{
    return new ChartPage(scope, parent);
}

ActualsPage::ActualsPage(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("ActualsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    outer->addWidget(m_root);

    m_disconnectedView = disconnectedView(m_root);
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
        if (position >= 0)
            runDetached(chooseTab(position));
    });
    AppLocalizations::instance().bindTexts(this, [this] { retranslate(); });
    rebuild();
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

QList<ActualsTab> ActualsPage::visibleTabs(bool unlocked)
{
    QList<ActualsTab> tabs{ActualsTab::actuals, ActualsTab::valueTab};
    if (unlocked)
        tabs << ActualsTab::raw;
    tabs << ActualsTab::chart;
    return tabs;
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

ActualsTab ActualsPage::shownTab() const
{
    return m_position >= 0 && m_position < m_tabs.size() ? m_tabs.at(m_position) : ActualsTab::actuals;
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
    if (connected == m_connected)
        return;
    m_connected = connected;
    rebuild();
}

void ActualsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The lock may have opened while the page was hidden.
    if (m_connected && m_tabs != visibleTabs(isPrivilegedAccessOpen()))
        rebuild();
}

void ActualsPage::retranslate()
{
    for (int i = 0; i < m_tabs.size() && i < m_tabBar->count(); ++i) {
        m_tabBar->setTabText(i, tabLabel(m_tabs.at(i)));
        m_tabBar->setTabToolTip(i, tabLabel(m_tabs.at(i)));
    }
    m_tabBar->setAccessibleName(L("Actuals"));
}

void ActualsPage::updateTabBar()
{
    const QSignalBlocker quiet(m_tabBar);
    while (m_tabBar->count() > m_tabs.size())
        m_tabBar->removeTab(m_tabBar->count() - 1);
    while (m_tabBar->count() < m_tabs.size())
        m_tabBar->addTab(QString());
    retranslate();
    m_tabBar->setCurrentIndex(m_position);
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
    return nullptr;
}

void ActualsPage::ensureChartView()
{
    if (!m_chartCard) {
        m_chartCard = new CardCommon(nullptr, m_connectedView);
        m_chartCard->setObjectName(QStringLiteral("chartCard"));
        m_body->insertWidget(0, m_chartCard);
    }
    if (!m_chartView) {
        m_chartView = createChartView(m_scope, m_chartCard);
        if (auto *chart = qobject_cast<ChartPage *>(m_chartView))
            connect(chart, &ChartPage::connectPageRequested, this, &ActualsPage::connectPageRequested);
        m_chartCard->contentLayout()->addWidget(m_chartView);
    }
}

void ActualsPage::rebuild(bool newValuePage)
{
    if (!m_connected) {
        // The shown tab's page and the chart view go; the stored position and whether
        // the chart was opened stay for the next connection.
        m_root->setCurrentWidget(m_disconnectedView);
        delete m_tabCard;
        delete m_chartView;
        m_valuePageTab.reset();
        return;
    }
    m_tabs = visibleTabs(isPrivilegedAccessOpen());
    if (m_position >= m_tabs.size())
        m_position = 0;
    updateTabBar();
    m_root->setCurrentWidget(m_connectedView);

    if (m_chartCreated)
        ensureChartView();
    const ActualsTab tab = shownTab();
    if (tab == ActualsTab::chart) {
        delete m_tabCard;
        m_valuePageTab.reset();
        ensureChartView();
        m_body->setCurrentWidget(m_chartCard);
        return;
    }
    if (!m_tabCard || m_valuePageTab != tab || newValuePage) {
        // The previous tab's page goes first: it stops its worker (and leaves the
        // factory mode of the raw tab) before the new page starts one.
        delete m_tabCard;
        m_valuePage = createValuePage(tab);
        connect(m_valuePage, &ValueTabPage::connectPageRequested, this, &ActualsPage::connectPageRequested);
        m_tabCard = new CardCommon(m_valuePage, m_connectedView);
        m_valuePageTab = tab;
        m_body->addWidget(m_tabCard);
    }
    m_body->setCurrentWidget(m_tabCard);
}

QCoro::Task<> ActualsPage::chooseTab(int position)
{
    QPointer<ActualsPage> self(this);
    // The tab a choice still under way goes to counts as the shown one.
    const int current = m_requestedPosition.value_or(m_position);
    if (position < 0 || position >= m_tabs.size() || position == current || !m_connected) {
        if (m_tabBar->currentIndex() != current) {
            const QSignalBlocker quiet(m_tabBar);
            m_tabBar->setCurrentIndex(current);
        }
        co_return;
    }
    const ActualsTab tab = m_tabs.at(position);
    if (tab == ActualsTab::raw && !isPrivilegedAccessOpen()) {
        const QSignalBlocker quiet(m_tabBar);
        m_tabBar->setCurrentIndex(current);
        co_return;
    }
    if (tab == ActualsTab::chart && !m_chartCreated) {
        m_chartCreated = true;
        ensureChartView();
    }
    const quint64 request = ++m_choiceCount;
    m_requestedPosition = position;
    // Whatever worker runs stops before another page may start one.
    co_await ComServiceManager::instance().stopWorker();
    // A later choice made during the wait wins.
    if (!self || request != m_choiceCount)
        co_return;
    m_requestedPosition.reset();
    m_position = position;
    // The chosen value tab's page is always made anew: the worker was just stopped, and
    // a new page starts it again (also when the choice came back to the shown tab).
    rebuild(true);
    emit tabChanged(int(tab));
}
