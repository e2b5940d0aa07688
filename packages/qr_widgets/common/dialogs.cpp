/*
 * Builds the application's confirmation, information and busy dialogs, and the coroutine helpers
 * that open them. AlertConfirm and AlertInfo create a dialog under the caller's window and open it
 * without a nested event loop. They await its result through DialogFinished, then schedule its
 * deletion. They hold it in a QPointer, so a dialog destroyed together with its window is not
 * touched afterwards. LoadingDialog keeps at most one busy dialog in a process-wide QPointer:
 * show() creates one only when none exists, hide() clears the pointer and dismisses the dialog,
 * and the dialog's finished handler deletes it. The busy dialog ignores Escape and close requests
 * until dismiss() sets its flag.
 */
#include "qr_widgets/common/dialogs.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include "qr_i18n/app_localizations.h"

#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Picks the parent for a new dialog: the top-level window of the context widget, else the active
// window. With neither, it returns null and the dialog becomes a top-level window of its own.
QWidget *dialogParent(QWidget *context)
{
    if (context)
        return context->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return nullptr;
}

QLabel *titleLabel(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    QFont f = label->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setWordWrap(true);
    // A hidden label takes no room in the layout, so an empty title leaves no blank band above the
    // message.
    label->setVisible(!title.isEmpty());
    return label;
}

QLabel *messageLabel(const QString &message, QWidget *parent)
{
    auto *label = new QLabel(message, parent);
    QFont f = label->font();
    f.setPixelSize(15);
    label->setFont(f);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps word-wrapped messages from being squeezed into a narrow column of short lines.
    label->setMinimumWidth(280);
    return label;
}

// Puts a freshly opened dialog above everything, the busy dialog included.
void openAbove(QDialog *dialog)
{
    // open() returns at once, leaving the caller's coroutine to await the finished signal; raise
    // and activate then bring the new dialog in front of anything already shown.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

// ---------------------------------------------------------------------------

AlertConfirmDialog::AlertConfirmDialog(const QString &title, const QString &message, const QString &confirmCaption,
                                       const QString &cancelCaption, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addWidget(titleLabel(title, this));
    column->addWidget(messageLabel(message, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ButtonFilledCommon(cancelCaption, this);
    m_confirm = new ButtonFilledCommon(confirmCaption, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    m_confirm->setDefault(true);
    // Both buttons end the dialog with their own code, so neither maps onto QDialog's Accepted or
    // Rejected.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { done(Cancelled); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { done(Confirmed); });
}

QCoro::Task<std::optional<bool>> AlertConfirm::show(QWidget *context, QString title, QString message,
                                                    QString confirmCaption, QString cancelCaption)
{
    // QPointer becomes null if the parent window deletes the dialog while it is being awaited, so
    // the deleteLater below is skipped instead of touching freed memory.
    QPointer<AlertConfirmDialog> dialog =
        new AlertConfirmDialog(title, message, confirmCaption, cancelCaption, dialogParent(context));
    openAbove(dialog);
    const std::optional<int> code = co_await DialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
    // Comparing an optional with an enum is true only when a code is present and equal. Rejected
    // (0, from Escape or the window's close button) and an absent code both fall through to
    // nullopt.
    if (code == AlertConfirmDialog::Confirmed)
        co_return true;
    if (code == AlertConfirmDialog::Cancelled)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<bool> AlertConfirm::ask(QWidget *context, QString title, QString message, QString confirmCaption,
                                    QString cancelCaption)
{
    const std::optional<bool> answer = co_await show(context, title, message, confirmCaption, cancelCaption);
    // An optional compared with true holds only when it is engaged and true, so cancel (false) and
    // dismissal (nullopt) both give false.
    co_return answer == true;
}

// ---------------------------------------------------------------------------

AlertInfoDialog::AlertInfoDialog(const QString &message, const QString &title, QWidget *parent,
                                 const QString &buttonCaption)
    : QDialog(parent)
{
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(16);
    column->addWidget(titleLabel(title, this));
    column->addWidget(messageLabel(message, this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // An empty caption falls back to the localized "Ok".
    m_ok = new QPushButton(buttonCaption.isEmpty() ? L("Ok") : buttonCaption, this);
    m_ok->setFlat(true);
    m_ok->setDefault(true);
    m_ok->setCursor(Qt::PointingHandCursor);
    QPalette p = m_ok->palette();
    // Flat button with primary-coloured text, so it looks like a text button rather than a filled
    // one.
    p.setColor(QPalette::ButtonText, primaryColor(this));
    m_ok->setPalette(p);
    QFont f = m_ok->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    m_ok->setFont(f);
    m_ok->setMinimumSize(72, 40);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

QCoro::Task<> AlertInfo::show(QWidget *context, QString message, QString title, QString buttonCaption)
{
    QPointer<AlertInfoDialog> dialog = new AlertInfoDialog(message, title, dialogParent(context), buttonCaption);
    openAbove(dialog);
    co_await DialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
}

// ---------------------------------------------------------------------------

BusySpinner::BusySpinner(QWidget *parent) : QWidget(parent)
{
    m_timer = new QTimer(this);
    // Each tick, roughly every 16 ms, turns the arc by 6 degrees, so a full turn takes 60 ticks,
    // or about one second. The modulo keeps the angle in 0..354.
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
    setFixedSize(40, 40);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    // The timer runs only while the spinner is visible, so a hidden spinner costs no repaints.
    m_timer->start();
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // On the 40 px widget this gives a 32 px circle. The 4 px pen is centred on the circle's edge,
    // so the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    QColor track = primaryColor(this);
    track.setAlphaF(0.18);
    p.setPen(QPen(track, 4));
    p.drawEllipse(r);
    p.setPen(QPen(primaryColor(this), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise. Negating the growing angle
    // moves the 100-degree arc clockwise.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

LoadingDialogWidget::LoadingDialogWidget(const QString &text, QWidget *parent)
    : FramedDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowModality(Qt::ApplicationModal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(16);
    // The dialog takes exactly its layout's size, so it shrinks or grows with the text.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto *spinner = new BusySpinner(this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_text = new QLabel(text, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(360);
    QFont f = m_text->font();
    f.setPixelSize(15);
    m_text->setFont(f);
    // Minimum width is the text's width plus 2, capped at 360. Short text therefore stays on one
    // line, and longer text wraps at the 360 px maximum.
    m_text->setMinimumWidth(std::min(QFontMetrics(f).horizontalAdvance(text) + 2, 360));
    column->addWidget(m_text, 0, Qt::AlignHCenter);
}

QString LoadingDialogWidget::text() const
{
    return m_text->text();
}

void LoadingDialogWidget::dismiss()
{
    // Set before done() so that any reject or close event raised while finishing passes the guards
    // below.
    m_dismissing = true;
    done(QDialog::Accepted);
}

void LoadingDialogWidget::reject()
{
    // Escape does not close the busy dialog.
    if (m_dismissing)
        QDialog::reject();
}

void LoadingDialogWidget::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open when the user tries to close it.
    if (!m_dismissing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void FramedDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outlineColor(this), 1));
    p.setBrush(surfaceColor(this));
    // The half-pixel inset puts the 1 px outline on pixel centres, so it is drawn sharply inside
    // the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

namespace {
QPointer<LoadingDialogWidget> &busyDialog()
{
    // A QPointer clears itself when the dialog is destroyed, so a busy dialog deleted elsewhere
    // does not leave a dangling reference.
    static QPointer<LoadingDialogWidget> current;
    return current;
}
} // namespace

void LoadingDialog::show(QWidget *context, const QString &text)
{
    // Only one busy dialog exists at a time; a second call keeps the first text.
    if (busyDialog())
        return;
    auto *dialog = new LoadingDialogWidget(text, dialogParent(context));
    busyDialog() = dialog;
    // Closed by whatever means: drop the reference if it still names this dialog.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // hide() clears the reference before dismissing, so this check leaves a newer dialog shown
        // since then in place.
        if (busyDialog() == dialog)
            busyDialog() = nullptr;
        dialog->deleteLater();
    });
    dialog->show();
    dialog->raise();
}

void LoadingDialog::hide()
{
    // Taken locally and cleared first, so isShown() is false at once and a show() during the
    // dismissal can create a new dialog.
    QPointer<LoadingDialogWidget> dialog = busyDialog();
    busyDialog() = nullptr;
    if (dialog)
        dialog->dismiss();
}

bool LoadingDialog::isShown()
{
    return !busyDialog().isNull();
}

LoadingDialogWidget *LoadingDialog::current()
{
    return busyDialog();
}
