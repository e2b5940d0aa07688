/*
 * Builds the bar shown over a sub-page: a back button, a title label that takes the spare width,
 * and icon-only actions that addAction appends at the right. A click on the back button is
 * forwarded as backRequested. The back icon is drawn in the palette's window-text colour and is
 * drawn again when the palette changes.
 */
#include "pages/log_viewer/sub_page_bar.h"

#include "pages/support/support_icons.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

SubPageBar::SubPageBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("subPageBar"));
    setFixedHeight(56);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setToolTip(L("Back"));
    m_back->setAccessibleName(L("Back"));
    m_back->setFocusPolicy(Qt::StrongFocus);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("subPageTitle"));
    QFont font = m_title->font();
    font.setPixelSize(20);
    m_title->setFont(font);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 8, 0);
    m_layout->setSpacing(4);
    m_layout->addWidget(m_back);
    m_layout->addSpacing(8);
    // Stretch factor 1 lets the title take all spare width, so every button added later by
    // addAction sits at the right edge.
    m_layout->addWidget(m_title, 1);
    connect(m_back, &QToolButton::clicked, this, &SubPageBar::backRequested);
    icons::followPalette(this, [this] { applyIcons(); });
    // Called directly as well, so the back button has its icon before any palette change happens.
    applyIcons();
}

QToolButton *SubPageBar::addAction(const QString &objectName, const QString &tooltip)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::StrongFocus);
    m_layout->addWidget(button);
    return button;
}

void SubPageBar::applyIcons()
{
    m_back->setIcon(support_icons::back(palette().color(QPalette::WindowText)));
}
