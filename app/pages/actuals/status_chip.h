#pragma once

#include "qr_sensor/com_service_worker.h"

#include <QAbstractButton>
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The status chip at the right of a value tab's header: the severity icon, "OK",
// "Warning (n)" or "Error (n)" in the severity's colour and an information icon, in a
// rounded outline. A status that was not decoded shows nothing and takes no space.
// Pressing it (click, Space, Enter) asks for the status dialog.
class StatusChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatusChip(QWidget *parent = nullptr);

    void setStatus(const SensorStatusUpdate &status);
    const SensorStatusUpdate &status() const { return m_status; }

    // "OK", "Warning (<n>)" or "Error (<n>)".
    static QString statusText(const SensorStatusUpdate &status);
    static QColor severityColor(SensorStatusSeverity severity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SensorStatusUpdate m_status;
};

// The status dialog: "Sensor Status", the errors and then the warnings as selectable,
// scrollable text, and "OK".
class SensorStatusDialog : public QDialog {
    Q_OBJECT
public:
    explicit SensorStatusDialog(const SensorStatusUpdate &status, QWidget *parent = nullptr);

    // "Errors:" with a "- " line per error, an empty line, then the same for
    // "Warnings:", trimmed; "No active warnings or errors." when there is none.
    static QString statusLines(const SensorStatusUpdate &status);

    QString text() const;
    QPushButton *okButton() const { return m_ok; }

private:
    QPlainTextEdit *m_text;
    QPushButton *m_ok;
};
