#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class ButtonFilledCommon;
class QLabel;
class QPushButton;
class QTimer;

// The dialogs are opened with open() and awaited through their finished signal,
// never with exec(): the caller's coroutine waits, the event loop keeps running.
// A dialog opened while the busy dialog shows is raised above it.

// The confirmation dialog: title, message, then the cancel and the confirm button.
class AlertConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // Result codes: closing in any other way (Escape, the window's close button) is Rejected.
    enum Code { Dismissed = QDialog::Rejected, Confirmed = 1, Cancelled = 2 };

    AlertConfirmDialog(const QString &title, const QString &message, const QString &confirmCaption,
                       const QString &cancelCaption, QWidget *parent = nullptr);
    ButtonFilledCommon *confirmButton() const { return m_confirm; }
    ButtonFilledCommon *cancelButton() const { return m_cancel; }

private:
    ButtonFilledCommon *m_confirm;
    ButtonFilledCommon *m_cancel;
};

// `AlertConfirm`.
class AlertConfirm {
public:
    // True for the confirm button, false for the cancel button, nothing when the
    // dialog was closed otherwise (or went away with its window).
    static QCoro::Task<std::optional<bool>> show(QWidget *context, QString title, QString message,
                                                 QString confirmCaption, QString cancelCaption);
    // Consent only: true for the confirm button, false for everything else.
    static QCoro::Task<bool> ask(QWidget *context, QString title, QString message, QString confirmCaption,
                                 QString cancelCaption);
};

// The information dialog: title, message and one text button, "Ok" unless another caption
// is given.
class AlertInfoDialog : public QDialog {
    Q_OBJECT
public:
    AlertInfoDialog(const QString &message, const QString &title, QWidget *parent = nullptr,
                    const QString &buttonCaption = {});
    QPushButton *okButton() const { return m_ok; }

private:
    QPushButton *m_ok;
};

// `AlertInfo`.
class AlertInfo {
public:
    // Completes when the dialog is closed (or went away with its window).
    static QCoro::Task<> show(QWidget *context, QString message, QString title, QString buttonCaption = {});
};

// A spinning progress indicator in the primary colour.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

// A dialog drawn on the surface colour with a one-pixel outline, so its edge shows
// over a page of the same colour in either theme (also where no window frame is drawn).
class FramedDialog : public QDialog {
    Q_OBJECT
public:
    explicit FramedDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QDialog(parent, flags)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The busy dialog: a spinner, 16 px, the text; modal, and the user cannot close it.
class LoadingDialogWidget : public FramedDialog {
    Q_OBJECT
public:
    LoadingDialogWidget(const QString &text, QWidget *parent = nullptr);
    QString text() const;
    // Closes it (the only way it closes).
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_text;
    bool m_dismissing = false;
};

// `LoadingDialog`: the one application-wide busy dialog.
class LoadingDialog {
public:
    // Shows the busy dialog with the text above the context's window; while one is
    // shown nothing happens (the first text stays). Returns at once.
    static void show(QWidget *context, const QString &text);
    // Removes the busy dialog; without one nothing happens. Returns at once.
    static void hide();
    static bool isShown();
    static LoadingDialogWidget *current();
};
