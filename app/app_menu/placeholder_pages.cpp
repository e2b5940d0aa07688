#include "app_menu/placeholder_pages.h"

#include "shared/texts.h"

#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QColor kGrey(0x9e, 0x9e, 0x9e);

QVBoxLayout *centredColumn(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    // This leading stretch pairs with the one each caller adds last; without that closing stretch
    // the content would sink to the bottom.
    layout->addStretch(1);
    return layout;
}

QLabel *greyText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The grey goes through the palette's WindowText role, the colour a QLabel draws its text in.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kGrey);
    label->setPalette(palette);
    return label;
}

} // namespace

LockedPlaceholder::LockedPlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lockedPlaceholder"));
    QVBoxLayout *layout = centredColumn(this);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(icons::lockPixmap(kGrey, 48, devicePixelRatioF()));
    m_text = greyText(this);
    m_hint = greyText(this);
    layout->addWidget(m_icon);
    layout->addSpacing(12);
    layout->addWidget(m_text);
    layout->addSpacing(4);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    AppLocalizations::instance().bindTexts(this, [this] { refresh(); });
}

void LockedPlaceholder::refresh()
{
    m_text->setText(L("Password required"));
    m_hint->setText(L("Choose the entry in the menu again to enter the password."));
    // The accessible name is taken from the translated main text, so screen readers announce the
    // same words that are shown.
    setAccessibleName(m_text->text());
}

TitleOnlyPage::TitleOnlyPage(const char *englishTitle, QWidget *parent) : PageBase(parent)
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(22);
    m_title->setFont(font);
    QVBoxLayout *layout = centredColumn(this);
    layout->addWidget(m_title);
    layout->addStretch(1);
    const QString english = QString::fromUtf8(englishTitle);
    AppLocalizations::instance().bindTexts(this, [this, english] {
        m_title->setText(AppLocalizations::instance().text(english));
        setAccessibleName(m_title->text());
    });
}

void TitleOnlyPage::setAppBarActions(Actions actions)
{
    m_actions = std::move(actions);
    emit appBarActionsChanged();
}
