#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The bar of a page shown over another one: a back button, the title and the
// page's actions at the right.
class SubPageBar : public QWidget {
    Q_OBJECT
public:
    explicit SubPageBar(const QString &title, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    // An icon-only action with its tooltip, which is also its accessible name.
    QToolButton *addAction(const QString &objectName, const QString &tooltip);

signals:
    void backRequested();

private:
    void applyIcons();
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_layout;
};
