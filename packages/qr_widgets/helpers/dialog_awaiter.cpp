/*
 * Turns a dialog's finish or destruction into an awaitable result, and uses it to await a file
 * dialog's chosen path. DialogFinished resumes with whichever of the two signals comes first.
 * FileChosen opens the dialog, awaits that, then reads the selection through a guarded pointer and
 * schedules deletion.
 */
#include "qr_widgets/helpers/dialog_awaiter.h"

#include "qr_utils/one_shot.h"

#include <QFileDialog>
#include <QPointer>

QCoro::Task<std::optional<int>> DialogFinished(QDialog *dialog)
{
    // A null dialog resolves at once to nothing.
    if (!dialog)
        co_return std::nullopt;
    OneShot<std::optional<int>> finished;
    const QMetaObject::Connection onFinished = QObject::connect(
        dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.complete(code); });
    const QMetaObject::Connection onDestroyed =
        QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.complete(std::nullopt); });
    // Either signal comes: a dialog that never finishes is destroyed with its parent.
    const std::optional<int> result = *co_await finished.wait();
    // Both connections are dropped once resumed, so neither handler fires for this wait again.
    QObject::disconnect(onFinished);
    QObject::disconnect(onDestroyed);
    co_return result;
}

QCoro::Task<QString> FileChosen(QFileDialog *dialog)
{
    // The guard goes null if the dialog is deleted while awaited, e.g. with its parent.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const std::optional<int> code = co_await DialogFinished(dialog);
    QString path;
    if (guard && code == QDialog::Accepted && !guard->selectedFiles().isEmpty())
        path = guard->selectedFiles().constFirst();
    if (guard)
        guard->deleteLater();
    co_return path;
}
