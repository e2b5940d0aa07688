#pragma once

// Helpers for tests that drive the application's dialogs while a coroutine waits on them.

#include "qr_utils/async.h"
#include "test_support/test_support.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The result of a task started without waiting for it.
template<typename T>
struct Pending {
    bool done = false;
    std::optional<T> value;
};

namespace dialog_driver_detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::shared_ptr<Pending<bool>> out)
{
    co_await std::move(task);
    out->value = true;
    out->done = true;
}
} // namespace dialog_driver_detail

// Starts the task; the test then works the dialogs and waits for `done`.
template<typename T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Pending<T>>();
    runDetached(dialog_driver_detail::capture<T>(std::move(task), out));
    return out;
}
inline std::shared_ptr<Pending<bool>> startVoid(QCoro::Task<> task)
{
    auto out = std::make_shared<Pending<bool>>();
    runDetached(dialog_driver_detail::captureVoid(std::move(task), out));
    return out;
}

// The visible dialog of type D (with the window title, when given), or nullptr.
template<typename D = QDialog>
D *openDialog(const QString &title = QString())
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<D *>(w);
        if (dialog && dialog->isVisible() && (title.isEmpty() || dialog->windowTitle() == title))
            return dialog;
    }
    return nullptr;
}

// Waits for the dialog to open (a hang guard, not a timing check).
template<typename D = QDialog>
D *awaitDialog(const QString &title = QString())
{
    waitUntil([&] { return openDialog<D>(title) != nullptr; });
    return openDialog<D>(title);
}

// Every text of the dialog's labels, joined.
inline QString dialogText(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts.append(label->text());
    return texts.join(QLatin1Char('\n'));
}

// The push button of the dialog with the caption.
template<typename B = QAbstractButton>
B *button(QWidget *dialog, const QString &caption)
{
    for (B *b : dialog->findChildren<B *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}
