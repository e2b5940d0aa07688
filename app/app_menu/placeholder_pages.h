#pragma once

#include "shared/page_base.h"

#include <QWidget>

#include <functional>

class QLabel;

// Stands in for the Factory page while the service password has not been given:
// a grey lock, and "Password required"; choosing the entry again asks for it.
class LockedPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LockedPlaceholder(QWidget *parent = nullptr);

private:
    void refresh();
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_hint;
};

// Stands in for a page that is not built yet: its title, and the app-bar actions its
// page-table entry gives it.
class TitleOnlyPage : public PageBase {
    Q_OBJECT
public:
    // `englishTitle` is translated into the UI language.
    TitleOnlyPage(const char *englishTitle, QWidget *parent = nullptr);

    using Actions = std::function<QList<AppBarAction>()>;
    void setAppBarActions(Actions actions);
    QList<AppBarAction> appBarActions() const override { return m_actions ? m_actions() : QList<AppBarAction>(); }

private:
    QLabel *m_title;
    Actions m_actions;
};
