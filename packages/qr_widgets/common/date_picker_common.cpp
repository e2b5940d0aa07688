/*
 * A read-only date field with "now" and calendar buttons, plus the modal calendar it opens. The
 * field keeps two values: m_owner, the last date passed to setDate, and m_held, the date shown and
 * reported. A left click, Space or Enter on the edit, or the calendar button runs selectDate as a
 * detached coroutine. The coroutine allows one dialog at a time, awaits its end and emits changed
 * only for a newly accepted date. applyLook colours the edit and the buttons by isDirty.
 */
#include "qr_widgets/common/date_picker_common.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(QDate start, QDate first, QDate last, QWidget *parent) : QDialog(parent)
{
    auto *column = new QVBoxLayout(this);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(start);
    column->addWidget(m_calendar);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(L("OK"), QDialogButtonBox::AcceptRole);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a day (double-click or Enter) confirms at once, just like OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate DatePickerDialog::selectedDate() const
{
    return m_calendar->selectedDate();
}

// ---------------------------------------------------------------------------

DatePickerCommon::DatePickerCommon(const QString &label, std::optional<QDateTime> date, QDate first, QDate last,
                                   QWidget *parent)
    : OutlinedField(parent), m_owner(date), m_held(date), m_first(first), m_last(last)
{
    m_edit = new HintLineEdit(m_frame);
    m_edit->setReadOnly(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->installEventFilter(this);
    m_frame->row()->addWidget(m_edit, 1);
    watchFocus(m_edit);
    m_nowButton = new IconButton(CommonIcon::Restore, L("Set to now"), m_frame);
    m_calendarButton = new IconButton(CommonIcon::Calendar, L("Select a date"), m_frame);
    m_frame->row()->addWidget(m_nowButton);
    m_frame->row()->addWidget(m_calendarButton);
    connect(m_nowButton, &QAbstractButton::clicked, this, &DatePickerCommon::setToNow);
    // The task is started detached and its result is not awaited here.
    connect(m_calendarButton, &QAbstractButton::clicked, this, [this] { runDetached(selectDate()); });
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, &DatePickerCommon::retranslate);
    setLabel(label);
    // Runs now and on every languageChanged signal, so hint and button names follow the language.
    retranslate();
    showHeld();
    applyLook();
}

void DatePickerCommon::retranslate()
{
    m_edit->setHint(L("Select a date"));
    m_nowButton->setName(L("Set to now"));
    m_calendarButton->setName(L("Select a date"));
}

QDate DatePickerCommon::clampDate(QDate date, QDate first, QDate last)
{
    // An invalid bound is ignored; a date of 1999-05-01 with first set to 2000-01-01 becomes
    // 2000-01-01.
    if (first.isValid() && date < first)
        return first;
    if (last.isValid() && date > last)
        return last;
    return date;
}

QString DatePickerCommon::formatDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return {};
    // Converted to local time before the date is taken, so the shown day is the local one.
    return date->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void DatePickerCommon::showHeld()
{
    m_edit->setText(formatDate(m_held));
}

QString DatePickerCommon::text() const
{
    return m_edit->text();
}

void DatePickerCommon::setDate(std::optional<QDateTime> date)
{
    const std::optional<QDateTime> previous = m_owner;
    m_owner = date;
    // Example: the owner sends A, so A is held; the user picks B, so B is held. If the owner sends
    // A again, it equals the previous owner value and B stays. If the owner sends C, C is held. No
    // changed signal is emitted in either case.
    if (date != previous && date != m_held) {
        m_held = date;
        showHeld();
    }
}

void DatePickerCommon::setRange(QDate first, QDate last)
{
    m_first = first;
    m_last = last;
}

void DatePickerCommon::setToNow()
{
    // The present moment, not clamped to the calendar's limits.
    m_held = QDateTime::currentDateTime();
    showHeld();
    emit changed(*m_held);
}

QCoro::Task<> DatePickerCommon::selectDate()
{
    // A second request while the calendar is open only brings the existing dialog forward.
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        co_return;
    }
    // Both pointers guard the await: the field or the dialog may be destroyed before the dialog
    // finishes.
    QPointer<DatePickerCommon> self(this);
    const QDate start = clampDate(m_held ? m_held->toLocalTime().date() : QDate::currentDate(), m_first, m_last);
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(start, m_first, m_last, this);
    dialog->setWindowTitle(label().isEmpty() ? L("Select a date") : label());
    m_picker = dialog;
    dialog->open();
    dialog->raise();
    const std::optional<int> result = co_await DialogFinished(dialog);
    // After resuming, nothing is touched unless both the field and the dialog still exist.
    if (!self || !dialog)
        co_return;
    const QDate picked = dialog->selectedDate();
    // The selection is read before the dialog is scheduled for deletion.
    dialog->deleteLater();
    if (result != QDialog::Accepted || !picked.isValid())
        co_return;
    const QDateTime pickedMidnight(picked, QTime(0, 0));
    // The picked day becomes local midnight. After "Set to now", picking today still emits,
    // because the held time of day is not midnight.
    if (m_held && *m_held == pickedMidnight)
        co_return;
    m_held = pickedMidnight;
    showHeld();
    emit changed(pickedMidnight);
}

bool DatePickerCommon::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled field ignores clicks and keys on the edit.
    if (watched == m_edit && isEnabled()) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The mouse release is not consumed and continues to the base filter. The keys below
            // are consumed, so the read-only edit never sees them.
            runDetached(selectDate());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                runDetached(selectDate());
                return true;
            }
        }
    }
    return OutlinedField::eventFilter(watched, event);
}

void DatePickerCommon::applyLook()
{
    OutlinedField::applyLook();
    // The value font is scaled by fontScale(); a dirty field uses the primary colour for its hint
    // and icons.
    applyEditLook(m_edit, sizedFont(font(), FieldFontSize::value * fontScale()),
                  isDirty() ? primaryColor(this) : hintColor(this), valueColor());
    const QColor icons = isDirty() ? primaryColor(this) : iconColor(this);
    m_nowButton->setColor(icons);
    m_calendarButton->setColor(icons);
}
