#include "qr_widgets/helpers/dialog_awaiter.h"

#include "qr_utils/one_shot.h"

QCoro::Task<std::optional<int>> DialogFinished(QDialog *dialog)
{
    if (!dialog)
        co_return std::nullopt;
    OneShot<std::optional<int>> finished;
    const QMetaObject::Connection onFinished = QObject::connect(
        dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.complete(code); });
    const QMetaObject::Connection onDestroyed =
        QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.complete(std::nullopt); });
    // Either signal comes: a dialog that never finishes is destroyed with its parent.
    const std::optional<int> result = *co_await finished.wait();
    QObject::disconnect(onFinished);
    QObject::disconnect(onDestroyed);
    co_return result;
}
