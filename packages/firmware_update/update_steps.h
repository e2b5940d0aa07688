#pragma once

// Steps and texts that several updaters share.

#include "firmware_update/firmware_updater.h"
#include "firmware_update/program_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Holds running reports at the highest percent so far; verdicts pass and reset it.
class MonotonicProgress {
public:
    UpdateProgress apply(UpdateProgress progress);
    void reset() { m_highest = 0; }

private:
    int m_highest = 0;
};

// Sends an updater's reports. Reports of a running update never fall below an
// earlier one (the bar only rises); a verdict (ok or nok) passes unchanged and
// starts the count again.
class ProgressReporter {
public:
    explicit ProgressReporter(ProgressCallback callback) : m_callback(std::move(callback)) {}

    // A report of a running update (isUpdateStarted true, state init).
    void running(int percent, const QString &text, const QString &sector = {});
    // Any report; running reports are held at the highest percent so far.
    void report(UpdateProgress progress);
    // The failure ending: (0, text, not started, nok).
    void fail(const QString &text);
    // The success ending: (100, text, not started, ok).
    void succeed(const QString &text);

private:
    ProgressCallback m_callback;
    MonotonicProgress m_progress;
};

// An updater's own failure: its text is the whole failure report.
class UpdateFailure : public std::runtime_error {
public:
    explicit UpdateFailure(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

namespace update_steps {

// "<bytes / 1024>" with the given decimals.
QString kiloBytes(qint64 bytes, int decimals);
// The whole file; Exception with the file's error text when it cannot be read.
QByteArray readWholeFile(const QString &path);
// True when the file's own name (not its folders) contains "BOOT".
bool isBootloaderFile(const QString &path);

// Reads the program-file header at the definition's offset and checks it
// against the file and the sensor. UpdateFailure with the user's text when the
// header cannot be read ("Failed to read firmware header"), names more bytes than
// the file holds, or is built for another sensor type.
HeaderInformation checkProgramFile(const QString &path, qint64 fileLength, qint64 headerOffset,
                                   qint64 sensorSignature);

// What the sensor said after the update, for the failure text.
struct ReturnCheck {
    bool answered = false;                     // any code signature came back
    std::optional<std::uint32_t> signature;    // the last one
    std::optional<std::uint32_t> version;      // the last version read
};
// True when the sensor runs the file's application: its code signature and
// its version equal the header's.
QCoro::Task<bool> runsFirmware(std::shared_ptr<FlashDevice> device, HeaderInformation header, ReturnCheck *seen);
// The failure text after the sensor did not come back with the file's firmware.
QString notReturnedText(const ReturnCheck &seen, const HeaderInformation &header);

// Runs a step of the clean-up after a stopped update: its error is logged as
// "<what> failed: <error>" and goes no further.
QCoro::Task<> bestEffort(QCoro::Task<> step, QString what);

} // namespace update_steps
