#pragma once

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QFileDialog;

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

// Opens a file dialog and awaits it: the first chosen file when it was accepted, else
// an empty text (also when it went away with its parent). The dialog is deleted
// afterwards.
QCoro::Task<QString> FileChosen(QFileDialog *dialog);
