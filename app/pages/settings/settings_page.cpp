/*
 * Builds the settings page as a scroll area holding one centred card. The card has a display group
 * with the theme and language drop-downs and, in the internal edition with a shared config, a
 * password manager group. Choices go to SettingsViewModel or App::chooseLanguage. retranslate sets
 * every label, item list and current selection, and runs again on theme changes and through
 * bindTexts.
 */
#include "pages/settings/settings_page.h"

#include "shared/texts.h"

#include "app.h"
#include "pages/settings/settings_view_model.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "shared/unsaved_setting_notice.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"

#include <QPointer>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsPage::SettingsPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_vm(new SettingsViewModel(scope.themeNotifier(), this))
{
    setObjectName(QStringLiteral("settingsPage"));
    setViewModel(m_vm);
    // The scroll area is the only widget in the outer layout, so a short page scrolls the card
    // instead of squeezing it.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(8, 8, 8, 8);
    auto *card = new CardCommon(nullptr, column);
    card->setMaximumWidth(720);
    card->setContentPadding(12);
    // As wide as the page allows up to 720 px, centred.
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    row->addWidget(card, 1);
    row->addStretch(0);
    columnLayout->addLayout(row);
    // This stretch keeps the card at the top of the column when the page is taller than the card.
    columnLayout->addStretch(1);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    scroll->setWidget(column);

    // Display settings and language.
    m_displayGroup = new ExpansionTileCommon(QString(), true);
    m_theme = new DropDownMenuCommon(QString());
    m_theme->setObjectName(QStringLiteral("themeChoice"));
    m_language = new DropDownMenuCommon(QString());
    m_language->setObjectName(QStringLiteral("languageChoice"));
    auto *displayContent = new QWidget;
    auto *displayLayout = new QVBoxLayout(displayContent);
    displayLayout->setContentsMargins(8, 8, 8, 8);
    displayLayout->setSpacing(16);
    displayLayout->addWidget(m_theme);
    displayLayout->addWidget(m_language);
    m_displayGroup->addContent(displayContent);
    auto *displayBox = new DecoratedBoxCommon(m_displayGroup, card);
    card->contentLayout()->addWidget(displayBox);

    // The gateway password manager (internal edition).
    if (AppConfig::hasShared() && FeaturePolicy::isInternalEdition()) {
        // Created only on this path, so m_passwordGroup and the button stay nullptr otherwise,
        // which retranslate tests for.
        m_passwordGroup = new ExpansionTileCommon(QString(), true);
        m_passwordManagerButton = new ButtonFilledCommon(QString());
        m_passwordManagerButton->setObjectName(QStringLiteral("openPasswordManagerButton"));
        m_passwordGroup->addContent(m_passwordManagerButton);
        card->contentLayout()->addSpacing(12);
        card->contentLayout()->addWidget(new DecoratedBoxCommon(m_passwordGroup, card));
        // The click is forwarded as openPasswordManagerRequested, and that signal in turn emits
        // pageRequested for the password manager. Emitting the signal from elsewhere therefore
        // switches pages as well.
        connect(m_passwordManagerButton, &QPushButton::clicked, this, &SettingsPage::openPasswordManagerRequested);
        connect(this, &SettingsPage::openPasswordManagerRequested, this,
                [this] { emit pageRequested(MenuPageEnum::passwordManager); });
    }

    // Each change of the theme choice applies and stores the theme at once; a failed store is
    // reported through onThemeChosen, not thrown out of the slot.
    connect(m_theme, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { onThemeChosen(item.value); });
    connect(m_language, &DropDownMenuCommon::changed, this,
            [this](const DropDownItem &item) {
                // The item's id is mapped to a language code, and the language change runs
                // detached, so the slot returns before it ends.
                runDetached(App::chooseLanguage(this, SettingsViewModel::languageCodeOf(item.value)));
            });
    // A theme change from anywhere reruns retranslate, which brings the theme drop-down's
    // selection back in step with the applied theme.
    connect(&scope.themeNotifier(), &ThemeNotifier::changed, this, &SettingsPage::retranslate);
    bindTexts(this, [this] { retranslate(); });
}

void SettingsPage::retranslate()
{
    m_displayGroup->setTitle(QStringLiteral("Display Settings") + QStringLiteral(" & ") + L("Language"));
    m_theme->setLabel(L("Theme"));
    m_theme->setItems(SettingsViewModel::themeItems());
    // The current choices are given by value only, with empty labels, after the item lists have
    // been replaced.
    const DropDownItem theme{QString(), m_vm->currentThemeValue()};
    m_theme->setInitialItem(theme);
    m_language->setLabel(L("Change Language"));
    m_language->setItems(SettingsViewModel::languageItems());
    m_language->setInitialItem(DropDownItem{QString(), SettingsViewModel::currentLanguageValue()});
    // Accessible names are copied from the labels just set, so they follow the new language too.
    m_theme->setAccessibleName(m_theme->label());
    m_language->setAccessibleName(m_language->label());
    if (m_passwordGroup) {
        m_passwordGroup->setTitle(L("Password Manager"));
        m_passwordManagerButton->setText(L("Open Password Manager"));
        m_passwordManagerButton->setAccessibleName(m_passwordManagerButton->text());
    }
}

void SettingsPage::onThemeChosen(qint64 value)
{
    try {
        m_vm->chooseTheme(value);
    } catch (const std::exception &e) {
        // Only storing can fail here: the theme is already applied, and the notice names the key
        // that was not saved.
        reportUnsavedSetting(this, QStringLiteral("app_theme_mode"), errorText(e));
    }
}
