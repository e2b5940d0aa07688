#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

// The head of the navigation drawer: the logo, the application's name and version,
// and the language choice (German, English). A choice is stored under
// "languageCode" and switches the whole user interface at once.
class MainMenuHeader : public QWidget {
    Q_OBJECT
public:
    explicit MainMenuHeader(QWidget *parent = nullptr);

    QComboBox *languageChoice() const { return m_language; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLanguageChosen(int index);
    void refresh();
    void updateLogo();

    QLabel *m_logo = nullptr;
    // The logo as read, once; the label's picture is scaled from it for each size.
    std::optional<QImage> m_logoImage;
    QSize m_logoShownSize;
    QLabel *m_nameVersion = nullptr;
    QLabel *m_languageIcon = nullptr;
    QComboBox *m_language = nullptr;
};
