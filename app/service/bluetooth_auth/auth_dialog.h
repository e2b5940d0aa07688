#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class ButtonFilledCommon;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The frame of the password and PIN dialogs: a modal dialog that a click beside it does
// not close, the title, a scrolling content column at most 520 px wide (texts wrap) and
// the row of actions at the foot. Opened with open() and awaited with DialogFinished.
class AuthDialog : public QDialog {
    Q_OBJECT
public:
    AuthDialog(const QString &title, QWidget *parent);

    QVBoxLayout *content() const { return m_content; }
    // A wrapping text line of the content column.
    QLabel *addText(const QString &text);
    // A flat text action and the filled action, in the order added.
    QPushButton *addTextAction(const QString &caption);
    ButtonFilledCommon *addFilledAction(const QString &caption);
    QLabel *titleLabel() const { return m_title; }

    // Opens the dialog above the caller's window and waits for its end; the code it
    // finished with, or none when it went away with its window.
    static QCoro::Task<std::optional<int>> run(QDialog *dialog);
    // The window a dialog of `context` belongs to.
    static QWidget *parentFor(QWidget *context);

private:
    QLabel *m_title;
    QVBoxLayout *m_content;
    QHBoxLayout *m_actions;
};
