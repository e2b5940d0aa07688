#pragma once

#include "shared/page_base.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppScope;
class ButtonFilledCommon;
class DropDownMenuCommon;
class ExpansionTileCommon;
class SettingsViewModel;

// The application's own preferences: theme and UI language in every edition, and in
// the internal edition the entry to the gateway password manager.
class SettingsPage : public PageBase {
    Q_OBJECT
public:
    explicit SettingsPage(AppScope &scope, QWidget *parent = nullptr);

    SettingsViewModel &viewModel() const { return *m_vm; }
    DropDownMenuCommon *themeChoice() const { return m_theme; }
    DropDownMenuCommon *languageChoice() const { return m_language; }
    // nullptr in the customer edition.
    ButtonFilledCommon *passwordManagerButton() const { return m_passwordManagerButton; }

signals:
    // "Open Password Manager" was pressed (the window is asked for the page, too).
    void openPasswordManagerRequested();

private:
    void retranslate();
    void onThemeChosen(qint64 value);

    SettingsViewModel *m_vm;
    ExpansionTileCommon *m_displayGroup;
    DropDownMenuCommon *m_theme;
    DropDownMenuCommon *m_language;
    ExpansionTileCommon *m_passwordGroup = nullptr;
    ButtonFilledCommon *m_passwordManagerButton = nullptr;
};
