// Whole-file transfers over the gateway: a firmware file sent to the sensor with progress
// reports, and a file fetched from the sensor by its path.
#include "common_bluetooth/common_bluetooth.h"

#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "qr_utils/async.h"


namespace {

// Each of these three keys names a gateway client event that only requestFile subscribes to. The
// transfer-status key it also uses comes from common_bluetooth_detail.
const QString kFileAnnounce = QStringLiteral("fileAnnounce");
const QString kFileOpStatus = QStringLiteral("fileOpStatus");
const QString kFileData = QStringLiteral("fileData");

// Converts a byte count to kilobytes of 1024 bytes and formats it with three decimals. For
// example, 1536 bytes gives "1.500".
QString kb(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 3);
}

} // namespace

// Turns the gateway client's current file-transfer status into one notification of the
// file-transfer listeners. Running is true only for ftAccepted. Every other response ends the send
// by clearing m_isSending, and after that requestFile no longer refuses to start.
void CommonBluetooth::onFileTransferProgress()
{
    // The status of a fetched file (or of another interface's transfer) is not ours to report.
    if (!m_isSending)
        return;
    // The status is read once, so the percent and the text describe the same snapshot.
    const FileTransferStatus &status = m_gatewayClient.fileTransferStatus();
    const int percent = status.percent;
    // Every call reports the percent taken from the snapshot. For a final response this is
    // whatever percent the client last set, not necessarily 100.
    const auto report = [this, percent](bool running, const QString &text) {
        if (!running)
            m_isSending = false;
        m_fileTransferListeners.notify(running, percent, text);
    };
    switch (status.ftResponse) {
    case FileTransferResponse::ftAccepted:
        // The two kb values fill %1 and %2, and the second arg fills %3. With currentSize 51200,
        // totalSize 102400 and percent 50, the text is "50.000 of 100.000 kb 50%".
        report(true, QStringLiteral("%1 of %2 kb %3%").arg(kb(status.currentSize), kb(status.totalSize)).arg(percent));
        break;
    case FileTransferResponse::ftComplete:
        report(false, QStringLiteral("File transfer successfully done!"));
        break;
    case FileTransferResponse::ftRejected:
        report(false, QStringLiteral("File transfer rejected!"));
        break;
    case FileTransferResponse::ftCrcError:
        report(false, QStringLiteral("File transfer crc error!"));
        break;
    case FileTransferResponse::ftSizeError:
        report(false, QStringLiteral("File transfer size error!"));
        break;
    case FileTransferResponse::ftCanceled:
        report(false, QStringLiteral("File transfer canceled!"));
        break;
    case FileTransferResponse::ftNotSupported:
        report(false, QStringLiteral("File transfer (function) not supported!"));
        break;
    // Unlike in requestFile, ftUnknown here ends the send just as the errors above do.
    case FileTransferResponse::ftUnknown:
        report(false, QStringLiteral("File transfer unknown error!"));
        break;
    }
}

// Adds the callback to the set that onFileTransferProgress notifies and returns the registration
// the caller holds for it.
FileTransferRegistration CommonBluetooth::listenFileTransfers(FileTransferCallback callback)
{
    return m_fileTransferListeners.add(std::move(callback));
}

// Returns false without sending unless the gateway reports the device authenticated. Otherwise it
// returns the client's own answer on whether the send was accepted.
QCoro::Task<bool> CommonBluetooth::sendFile(QString fileName, QByteArray data)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("sendFile called"));
    if (m_gatewayClient.deviceStatus() != PellixDeviceState::authenticated) {
        GlobalLogger::warn(QStringLiteral("Not connected - cannot start update"));
        co_return false;
    }
    GlobalLogger::info(QStringLiteral("Sending file: %1 (%2 bytes)").arg(fileName).arg(data.size()));
    // The client reports the accepted transfer before it answers: the send is ours from here.
    const bool wasSending = m_isSending;
    // While a requestFile is pending the flag stays false, so the fetched file's statuses are not
    // reported to the send listeners.
    m_isSending = !m_isRequesting;
    bool accepted = false;
    try {
        accepted = co_await m_gatewayClient.sendFile(fileName, data);
    } catch (...) {
        // If the client throws, the flag gets back its earlier value before the exception goes on
        // to the caller.
        m_isSending = wasSending;
        throw;
    }
    // An accepted send keeps m_isSending set until onFileTransferProgress sees a final response; a
    // refused one restores the earlier value.
    if (!accepted)
        m_isSending = wasSending;
    co_return accepted;
}

// Sends the cancel only while the device is authenticated, and otherwise completes without doing
// anything. The result of the cancel arrives later as a transfer status.
QCoro::Task<> CommonBluetooth::sensorUpdateCancel()
{
    const auto keep = self();
    if (m_gatewayClient.deviceStatus() == PellixDeviceState::authenticated)
        co_await m_gatewayClient.cancelFileTransfer();
}

// Cancels only while a requestFile is pending. The ftCanceled status that follows makes that
// request's wait fail with a StateError.
QCoro::Task<> CommonBluetooth::cancelFileRequest()
{
    const auto keep = self();
    if (m_isRequesting && m_gatewayClient.deviceStatus() == PellixDeviceState::authenticated)
        co_await m_gatewayClient.cancelFileTransfer();
}

// Subscribes its own listeners, sends the request and waits up to fileRequestTimeLimit() for the
// first final outcome. It returns nullopt when the device is not authenticated, while a send is
// under way, when the command is not started, on time-out, or when the file arrives empty.
// Sensor-side failures are thrown as FileSystemError, transfer failures as StateError, and a
// failing request command rethrows its own exception.
QCoro::Task<std::optional<QByteArray>> CommonBluetooth::requestFile(QString url, FileTransferCallback progress)
{
    const auto keep = self();
    if (m_gatewayClient.deviceStatus() != PellixDeviceState::authenticated) {
        GlobalLogger::warn(QStringLiteral("Not connected - cannot request file"));
        co_return std::nullopt;
    }
    if (m_isSending) {
        // The gateway would refuse it too; the sent file's statuses must not be taken for the request's.
        GlobalLogger::warn(QStringLiteral("A file is being sent - cannot request file: ") + url);
        co_return std::nullopt;
    }

    // The file's bytes (none when empty), or the failure the sensor or the transfer reported.
    OneShot<std::optional<QByteArray>> wait;
    Pellix &client = m_gatewayClient;
    // The listeners below end before this coroutine does, so they may hold the callback.
    auto report = [progress = std::make_shared<const FileTransferCallback>(std::move(progress))](
                      bool running, int percent, const QString &text) {
        if (*progress)
            (*progress)(running, percent, text);
    };
    // Maps an empty data buffer to nullopt, which the waiting code then treats like a time-out and
    // cancels.
    auto receivedBytes = [&client]() -> std::optional<QByteArray> {
        const QByteArray &data = client.fileTransferStatus().data;
        return data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data);
    };

    // The request's own listeners, next to the progress listener of sent files (which
    // ignores the statuses of a request).
    std::vector<PellixListener> listeners;
    listeners.push_back(client.listen(kFileAnnounce, [url, report, &client] {
        // The announcement is answered through the client before progress is reported.
        client.setFileAnnounceResponse();
        report(true, 0, QStringLiteral("File announce received: ") + url);
    }));
    listeners.push_back(client.listen(kFileOpStatus, [wait, url, report, &client]() mutable {
        // Only the first outcome counts; statuses that come after the wait has completed or failed
        // are ignored.
        if (wait.isDone())
            return;
        const FileOpStatus &op = client.fileOpStatus();
        switch (op.ftStatus) {
        // Finding the file only reports progress; the wait goes on until the transfer status gives
        // the outcome.
        case FileOpStatusCode::fsFileFound:
            report(true, 0, QStringLiteral("File found: ") + url);
            break;
        case FileOpStatusCode::fsFileNotFound:
            report(false, 0, QStringLiteral("requestFile failed: fsFileNotFound (%1)").arg(url));
            wait.fail(std::make_exception_ptr(FileSystemError(QStringLiteral("requestFile failed: fsFileNotFound"), url)));
            break;
        case FileOpStatusCode::fsError:
            report(false, 0, QStringLiteral("requestFile failed: fsError (%1) (%2)").arg(op.error).arg(url));
            wait.fail(std::make_exception_ptr(
                FileSystemError(QStringLiteral("requestFile failed: fsError (code %1)").arg(op.error), url)));
            break;
        case FileOpStatusCode::fsUnknown:
            report(false, 0, QStringLiteral("requestFile failed: %1 (%2)").arg(pellixName(op.ftStatus), url));
            wait.fail(std::make_exception_ptr(
                FileSystemError(QStringLiteral("requestFile failed: ") + pellixName(op.ftStatus), url)));
            break;
        }
    }));
    // A file may arrive in several chunks: the request completes when the transfer reports
    // it complete (below), not at a chunk; by then the transfer is also no longer under way.
    listeners.push_back(client.listen(kFileData, [report, &client] {
        // Each chunk reports 100 percent with the size of the data the client holds at that
        // moment.
        report(true, 100, QStringLiteral("File data received: %1 bytes").arg(client.fileTransferStatus().data.size()));
    }));
    listeners.push_back(client.listen(common_bluetooth_detail::kFileTransferStatus, [wait, receivedBytes, &client]() mutable {
        if (wait.isDone())
            return;
        const FileTransferResponse response = client.fileTransferStatus().ftResponse;
        switch (response) {
        case FileTransferResponse::ftComplete:
            wait.complete(receivedBytes());
            break;
        case FileTransferResponse::ftRejected:
        case FileTransferResponse::ftSizeError:
        case FileTransferResponse::ftCrcError:
        case FileTransferResponse::ftNotSupported:
        case FileTransferResponse::ftCanceled:
            wait.fail(std::make_exception_ptr(
                StateError(QStringLiteral("requestFile transfer failed: ") + pellixName(response))));
            break;
        // Neither ftUnknown nor ftAccepted ends the wait, so such a status leaves the request
        // running until a later status or the time limit.
        case FileTransferResponse::ftUnknown:
        case FileTransferResponse::ftAccepted:
            break;
        }
    }));

    GlobalLogger::info(QStringLiteral("Requesting file via BLE: ") + url);
    bool started = false;
    std::exception_ptr commandError;
    // The flag is raised before the command, so a sendFile started meanwhile does not claim this
    // transfer's statuses.
    m_isRequesting = true;
    try {
        started = co_await client.requestFile(url);
    } catch (...) {
        // The exception is held, not rethrown, so that the flag and the listeners are still
        // cleaned up below.
        commandError = std::current_exception();
    }

    std::optional<QByteArray> result;
    std::exception_ptr failure;
    // If the command was not started or threw, there is no wait, and result stays nullopt.
    if (started && !commandError) {
        try {
            // The outer optional is empty on time-out; the inner one is the received bytes, or
            // nullopt when the file came empty.
            if (std::optional<std::optional<QByteArray>> outcome = co_await wait.wait(fileRequestTimeLimit()))
                result = std::move(*outcome);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // Both a time-out and an empty file cancel the transfer still open on the gateway. A
            // failing cancel is only logged, and the nullopt result is still returned.
            if (!result || result->isEmpty()) {
                try {
                    co_await client.cancelFileTransfer();
                } catch (const std::exception &e) {
                    GlobalLogger::warn(QStringLiteral("cancelFileTransfer failed after empty result: ") + errorText(e));
                    GlobalLogger::error(QStringLiteral("cancelFileTransfer stack trace"), errorText(e));
                }
            }
        }
    }

    // The flag is cleared and the listeners are dropped before any rethrow, so a failed request
    // leaves no subscription behind.
    m_isRequesting = false;
    listeners.clear();

    // A failure of the command itself goes first; the two cannot both be set, because the wait
    // only runs when the command succeeded.
    if (commandError)
        std::rethrow_exception(commandError);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}
