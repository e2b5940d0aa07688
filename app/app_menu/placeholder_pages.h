#pragma once

#include <QWidget>

class QLabel;

// Stands in for a page that needs a connected sensor while none is connected:
// a grey broken-link icon, 48 px, and 12 px below it "Disconnected" in grey, centred.
class DisconnectedPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit DisconnectedPlaceholder(QWidget *parent = nullptr);

private:
    void refresh();
    QLabel *m_icon;
    QLabel *m_text;
};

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

// Stands in for a page that is not built yet: its title and nothing else.
class TitleOnlyPage : public QWidget {
    Q_OBJECT
public:
    // `englishTitle` is translated into the UI language.
    TitleOnlyPage(const char *englishTitle, QWidget *parent = nullptr);

private:
    QLabel *m_title;
};
