#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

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
    void showEvent(QShowEvent *event) override;

private:
    void onLanguageChosen(int index);
    void refresh();
    void updateLogo();

    QLabel *m_logo = nullptr;
    // The logo file and size the label's picture was made for. The picture is made while
    // the header is shown only, and the file's full-size image is not kept beside it.
    QString m_logoShownPath;
    QSize m_logoShownSize;
    QLabel *m_nameVersion = nullptr;
    QLabel *m_languageIcon = nullptr;
    QComboBox *m_language = nullptr;
};
