#pragma once

#include "qr_widgets/common/drop_down_item.h"

#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>
#include <QLocale>

#include <optional>

class ThemeNotifier;

// The settings page's state: the theme and language choices. Choosing a theme
// applies it at once and stores "light" or "dark" under "app_theme_mode"; choosing a
// language stores its code under "languageCode" and hands back the locale.
class SettingsViewModel : public PageViewModel {
    Q_OBJECT
public:
    explicit SettingsViewModel(ThemeNotifier &themeNotifier, QObject *parent = nullptr);

    // "Light Mode" (0), "Dark Mode" (1), labels in the UI language.
    static DropDownItems themeItems();
    // 0 when the current theme is light, else 1.
    int currentThemeValue() const;
    // Applies the theme; throws Exception when the choice could not be stored
    // (the theme stays applied for this run).
    void chooseTheme(qint64 value);

    // One item per Language::languageList() entry: flag, blank, name; value its id.
    static DropDownItems languageItems();
    // The id of the language of the UI; English's when the UI language is none of them.
    static qint64 currentLanguageValue();
    // The code of the language with id `value` (the current language's when none has it).
    static QString languageCodeOf(qint64 value);

private:
    ThemeNotifier &m_themeNotifier;
};
