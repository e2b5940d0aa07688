#include "shared/bottom_navigation.h"

#include "qr_widgets/common/frames.h"

#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

QTabBar *makeBottomNavigationBar(QWidget *parent)
{
    auto *bar = new QTabBar(parent);
    bar->setShape(QTabBar::RoundedSouth);
    bar->setExpanding(true);
    bar->setDocumentMode(true);
    bar->setDrawBase(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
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
    column->addWidget(frame.scroll, 1);
    frame.tabBar = makeBottomNavigationBar(page);
    for (const QString &title : titles)
        frame.tabBar->addTab(title);
    column->addWidget(frame.tabBar);
    return frame;
}

QWidget *showTabPage(const TabFrame &frame, int index, QWidget *content)
{
    if (frame.tabBar->currentIndex() != index)
        frame.tabBar->setCurrentIndex(index);
    auto *card = new CardCommon(content);
    card->setAutoFillBackground(false);
    frame.scroll->setWidget(card);
    return card;
}
