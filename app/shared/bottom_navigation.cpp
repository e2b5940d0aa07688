#include "shared/bottom_navigation.h"

#include <QTabBar>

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
