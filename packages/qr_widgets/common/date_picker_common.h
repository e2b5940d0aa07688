#pragma once

#include "qr_widgets/common/outlined_field.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QDialog>

#include <optional>

class QCalendarWidget;

// The calendar of DatePickerCommon: the days from the first to the last date.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(QDate start, QDate first, QDate last, QWidget *parent = nullptr);
    QCalendarWidget *calendar() const { return m_calendar; }
    QDate selectedDate() const;

private:
    QCalendarWidget *m_calendar;
};

// `DatePickerCommon`: a read-only outlined date field (yyyy-MM-dd) with a
// "Set to now" button and a calendar button. It keeps the held date; a date from
// the owner is taken when it differs from the owner's previous one and from the
// held date, without a report.
class DatePickerCommon : public OutlinedField {
    Q_OBJECT
public:
    DatePickerCommon(const QString &label = {}, std::optional<QDateTime> date = std::nullopt,
                     QDate first = QDate(2000, 1, 1), QDate last = QDate(2100, 1, 1), QWidget *parent = nullptr);

    void setDate(std::optional<QDateTime> date);
    std::optional<QDateTime> date() const { return m_held; }
    void setRange(QDate first, QDate last);
    QString text() const;

    // A date moved into the limits.
    static QDate clampDate(QDate date, QDate first, QDate last);
    // The local date part as yyyy-MM-dd; empty for none.
    static QString formatDate(const std::optional<QDateTime> &date);

    // Makes the present moment the held date and reports it (also when unchanged).
    void setToNow();
    // Opens the calendar on the held date (today when none) moved into the limits
    // and takes a confirmed date that differs from the held one.
    QCoro::Task<> selectDate();
    // The open calendar, if any.
    DatePickerDialog *picker() const { return m_picker; }

signals:
    void changed(const QDateTime &date);

protected:
    void applyLook() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHeld();
    void retranslate();

    HintLineEdit *m_edit;
    IconButton *m_nowButton;
    IconButton *m_calendarButton;
    std::optional<QDateTime> m_owner;
    std::optional<QDateTime> m_held;
    QDate m_first;
    QDate m_last;
    QPointer<DatePickerDialog> m_picker;
};
