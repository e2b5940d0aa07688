#pragma once

#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

// Awaits the end of an opened dialog without a nested event loop:
//
//     dialog->open();
//     const std::optional<int> result = co_await DialogFinished(dialog);
//
// The result is the code the dialog finished with, or nothing when the dialog was
// deleted before it finished (its parent went away). The coroutine resumes from the
// event loop, after the dialog's own signal handling is over, so it may delete the
// dialog or open the next one.
class DialogFinished {
public:
    explicit DialogFinished(QDialog *dialog) : m_dialog(dialog) {}

    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> handle);
    std::optional<int> await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    std::optional<int> m_result;
};
