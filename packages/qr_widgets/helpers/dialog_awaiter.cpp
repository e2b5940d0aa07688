#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QCoreApplication>
#include <QMetaObject>

void DialogFinished::await_suspend(std::coroutine_handle<> handle)
{
    struct Waiting {
        bool done = false;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };
    auto waiting = std::make_shared<Waiting>();
    // The awaiter lives in the suspended coroutine's frame until it resumes.
    auto resume = [this, handle, waiting](std::optional<int> result) {
        if (waiting->done)
            return;
        waiting->done = true;
        QObject::disconnect(waiting->finished);
        QObject::disconnect(waiting->destroyed);
        m_result = result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    waiting->finished = QObject::connect(m_dialog.data(), &QDialog::finished, [resume](int code) { resume(code); });
    waiting->destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed, [resume] { resume(std::nullopt); });
}
