#pragma once

#include <QDialog>

#include <QCoro/QCoroTask>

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
QCoro::Task<std::optional<int>> DialogFinished(QDialog *dialog);
