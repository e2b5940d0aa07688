// File transfers between the application and the connected gateway: the transfer state
// that every "onFileTransferStatus" reports, and the library's three blocking questions,
// answered with what the application sends ("setFileTransferResponse", "setFileStatusCode").
#include "lib_pellix_plugin/lib_pellix_plugin.h"

#include <future>

using plugin_api::ByteArray;
using plugin_api::EncodableMap;
using plugin_api::EncodableValue;

namespace lib_pellix {

// Called under m_mutex when a send starts. It clears the name and counters, sets ftResponse to
// 255, and sets fileHandle to -1, so the next progress or response call claims its own handle.
void LibPellixPluginCApi::resetTransferStateLocked()
{
    transferFileName.clear();
    totalSize = 0;
    currentSize = 0;
    transferTime = 0;
    percent = 0;
    ftResponse = 255;
    fileHandle = -1;
}

// The first progress or response of a transfer while none is active makes its handle the
// active one; a call for another handle while one is active is to be ignored.
LibPellixPluginCApi::HandleCheck LibPellixPluginCApi::takeActiveHandleLocked(int handle)
{
    // A handle of zero or less counts as no active transfer. For example, with -1 stored, a call
    // for 7 stores 7 and matches; a later call for 8 is a mismatch.
    if (fileHandle <= 0) {
        fileHandle = handle;
        return HandleCheck::Matches;
    }
    return fileHandle == handle ? HandleCheck::Matches : HandleCheck::Mismatch;
}

// Copies the fields while the caller holds the lock, so the event can be raised after the lock is
// released.
LibPellixPluginCApi::TransferSnapshot LibPellixPluginCApi::snapshotLocked() const
{
    return {ftResponse, transferTime, currentSize, totalSize, percent};
}

void LibPellixPluginCApi::raiseTransferStatus(const TransferSnapshot &s)
{
    // The counts are widened to int64 and ftResponse to int32 for the event map.
    raiseEvent("onFileTransferStatus", EncodableMap{{textValue("ftResponse"), EncodableValue(int32_t(s.ftResponse))},
                                                    {textValue("transferTime"), EncodableValue(s.transferTime)},
                                                    {textValue("currentSize"), EncodableValue(int64_t(s.currentSize))},
                                                    {textValue("totalSize"), EncodableValue(int64_t(s.totalSize))},
                                                    {textValue("percent"), EncodableValue(s.percent)}});
}

int64_t LibPellixPluginCApi::elapsedSinceStart(int handle)
{
    // Elapsed time in getFileTsc's units, measured from the start stamp kept in the handle's fcb
    // record.
    return getFileTsc() - fcb(handle).startTsc;
}

uint8_t LibPellixPluginCApi::sendFile_(const std::string &name, const std::vector<uint8_t> &data)
{
    // An empty name or empty data rejects the send before any shared state is touched.
    if (name.empty() || data.empty()) {
        PELLIX_PLUGIN_LOG(kLogError, "sendFile() called with null fileName or empty data");
        return FT_RESP_SIZE_ERROR;
    }
    {
        std::lock_guard lock(m_mutex);
        // The data is stored under the lock first; the worker then takes its copy from this shared
        // state.
        transferData = data;
    }
    // The library's send runs on a worker thread; the platform thread waits for it.
    auto task = std::async(std::launch::async, [this, name]() -> uint8_t {
        std::string fileName;
        std::vector<uint8_t> bytes;
        {
            std::lock_guard lock(m_mutex);
            // The reset happens in the worker under the same lock, clearing the previous
            // transfer's handle and response. Name and bytes are copied out, so sendFile runs
            // without m_mutex held and the callbacks, which lock it, are not blocked.
            resetTransferStateLocked();
            transferFileName = name;
            // The data size is narrowed to int32 for totalSize.
            totalSize = static_cast<int32_t>(transferData.size());
            fileName = transferFileName;
            bytes = transferData;
        }
        PELLIX_PLUGIN_LOG(kLogDebug, "Before Sending file: %s, size: %zu", fileName.c_str(), bytes.size());
        const ft_response response = sendFile(fileName, bytes);
        PELLIX_PLUGIN_LOG(kLogDebug, "After Sending file: %s, size: %zu, response: %d", fileName.c_str(), bytes.size(),
                          int(response));
        return response;
    });
    PELLIX_PLUGIN_LOG(kLogDebug, "Awaiting file transfer response...");
    const uint8_t response = task.get();
    PELLIX_PLUGIN_LOG(kLogDebug, "File transfer response received");
    return response;
}

// Raises onFileAnnounce with the handle, name and size. It then blocks the library thread until
// the application's answer raises announceSignal, the wait limit passes, or the signal is closed.
ft_response LibPellixPluginCApi::onFileAnnounce(int handle, const std::string &name, uint64_t size)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileAnnounce: %d, %s, size: %zu", handle, name.c_str(), static_cast<size_t>(size));
    raiseEvent("onFileAnnounce", EncodableMap{{textValue("fileHandle"), EncodableValue(int32_t(handle))},
                                              {textValue("fileName"), EncodableValue(name)},
                                              {textValue("fileSize"), EncodableValue(static_cast<int64_t>(size))}});
    PELLIX_PLUGIN_LOG(kLogDebug, "Awaiting file announce response...");
    // FT_RESP_REJECTED is the answer on a time-out or a close; only a raised signal makes the
    // application's ftResponse the answer.
    uint8_t answer = FT_RESP_REJECTED;
    switch (announceSignal.waitFor(waitLimit())) {
    case OneShotSignal::WaitResult::Raised: {
        std::lock_guard lock(m_mutex);
        answer = ftResponse;
        break;
    }
    case OneShotSignal::WaitResult::TimedOut:
        PELLIX_PLUGIN_LOG(kLogError, "Timeout waiting for file announce response");
        break;
    case OneShotSignal::WaitResult::Closed: // the plug-in is going away
        break;
    }
    PELLIX_PLUGIN_LOG(kLogDebug, "File announce response received");
    // An answer that came after the time-out must not count for the next announce.
    announceSignal.clear();
    return static_cast<ft_response>(answer);
}

// Shared wait for onFileRequest and onFileDelete. It waits on fileStatusSignal and reads
// ftStatusCode, falling back to FT_STATUS_ERROR on a time-out or close. The signal is cleared
// afterwards, so a late answer does not serve the next question.
ft_status_code LibPellixPluginCApi::awaitFileStatus(const char *timeoutMessage)
{
    uint8_t status = FT_STATUS_ERROR;
    switch (fileStatusSignal.waitFor(waitLimit())) {
    case OneShotSignal::WaitResult::Raised: {
        std::lock_guard lock(m_mutex);
        status = ftStatusCode;
        break;
    }
    case OneShotSignal::WaitResult::TimedOut:
        PELLIX_PLUGIN_LOG(kLogError, "%s", timeoutMessage);
        break;
    case OneShotSignal::WaitResult::Closed:
        break;
    }
    fileStatusSignal.clear();
    return static_cast<ft_status_code>(status);
}

ft_status_code LibPellixPluginCApi::onFileRequest(const std::string &url)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileRequest: %s", url.c_str());
    raiseEvent("onFileRequest", EncodableMap{{textValue("fileUrl"), EncodableValue(url)}});
    return awaitFileStatus("Timeout waiting for file request response");
}

ft_status_code LibPellixPluginCApi::onFileDelete(const std::string &url)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileDelete: %s", url.c_str());
    raiseEvent("onFileDelete", EncodableMap{{textValue("fileUrl"), EncodableValue(url)}});
    return awaitFileStatus("Timeout waiting for file delete response");
}

// Handler of the application's "setFileTransferResponse" command. Only the low byte is stored (257
// becomes 1), and it is stored before the signal is raised, because the woken onFileAnnounce reads
// ftResponse under the lock.
void LibPellixPluginCApi::setFileTransferResponseAsync(int32_t code)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "setFileTransferResponseAsync(%d)", code);
    {
        std::lock_guard lock(m_mutex);
        ftResponse = static_cast<uint8_t>(code & 0xFF); // not range-tested: the application's answer
    }
    announceSignal.raise();
}

// Handler of the application's "setFileStatusCode" command. It stores the low byte of the code and
// then wakes awaitFileStatus, in the same order as the transfer response.
void LibPellixPluginCApi::setFileStatusAsync(int32_t code)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "setFileStatusAsync(%d)", code);
    {
        std::lock_guard lock(m_mutex);
        ftStatusCode = static_cast<uint8_t>(code & 0xFF);
    }
    fileStatusSignal.raise();
}

// Checked setter used from the library's response callback; an invalid code is logged, and
// ftResponse stays as it was.
void LibPellixPluginCApi::setFileTransferResponse(uint8_t code)
{
    if (!isValidTransferResponse(code)) {
        PELLIX_PLUGIN_LOG(kLogError, "Invalid file transfer response: %d", int(code));
        return;
    }
    PELLIX_PLUGIN_LOG(kLogDebug, "setFileTransferResponse: %d", int(code));
    std::lock_guard lock(m_mutex);
    ftResponse = code;
}

// Forwards each chunk as bytes. The library gets back whatever ftResponse holds at that moment,
// for example FT_RESP_CANCELED after a successful cancelFileTransfer.
ft_response LibPellixPluginCApi::onFileData(int handle, const DATA_ARRAY &data)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileData: %d, size: %zu", handle, data.size());
    raiseEvent("onFileData", EncodableMap{{textValue("fileHandle"), EncodableValue(int32_t(handle))},
                                          {textValue("fileData"), EncodableValue(ByteArray(data))}});
    std::lock_guard lock(m_mutex);
    return static_cast<ft_response>(ftResponse);
}

void LibPellixPluginCApi::onFileTransferProgress(int handle, unsigned long current, unsigned long total, int percentDone)
{
    PELLIX_PLUGIN_LOG(kLogInfo, "onFileTransferProgress: %d, %lu/%lu (%d%%)", handle, current, total, percentDone);
    int32_t active;
    HandleCheck check;
    {
        std::lock_guard lock(m_mutex);
        // The check and the read of the active handle share one lock, so the logged expected
        // handle is the one that was compared.
        check = takeActiveHandleLocked(handle);
        active = fileHandle;
    }
    if (check == HandleCheck::Mismatch) {
        PELLIX_PLUGIN_LOG(kLogError, "%s File handle mismatch: expected %d, got %d",
                          "lib_pellix::LibPellixPluginCApi::onFileTransferProgress", active, handle);
        return;
    }
    // The elapsed time is computed between the two locked sections.
    const int64_t elapsed = elapsedSinceStart(handle);
    TransferSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        transferTime = elapsed;
        // The library's unsigned long counts are narrowed to int32.
        totalSize = static_cast<int32_t>(total);
        currentSize = static_cast<int32_t>(current);
        percent = percentDone;
        snapshot = snapshotLocked();
    }
    raiseTransferStatus(snapshot);
}

void LibPellixPluginCApi::onFileTransferResponse(int handle, ft_response response)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileTransferResponse: %d, %d", handle, int(response));
    int32_t active;
    HandleCheck check;
    bool repeated = false;
    bool keepCanceled = false;
    {
        std::lock_guard lock(m_mutex);
        check = takeActiveHandleLocked(handle);
        active = fileHandle;
        if (check == HandleCheck::Matches) {
            // A response equal to the stored one counts as a repeat; it raises no second status
            // event.
            repeated = response == ftResponse;
            // Once a transfer is cancelled, later library responses do not replace
            // FT_RESP_CANCELED, but a status event is still raised with it.
            keepCanceled = ftResponse == FT_RESP_CANCELED;
        }
    }
    if (check == HandleCheck::Mismatch) {
        PELLIX_PLUGIN_LOG(kLogError, "%s File handle mismatch: expected %d, got %d",
                          "lib_pellix::LibPellixPluginCApi::onFileTransferResponse", active, handle);
        return;
    }
    if (repeated)
        return;
    if (!keepCanceled)
        setFileTransferResponse(response);
    const int64_t elapsed = elapsedSinceStart(handle);
    TransferSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        transferTime = elapsed;
        snapshot = snapshotLocked();
    }
    raiseTransferStatus(snapshot);
}

// Ends with FT_RESP_COMPLETE unless the transfer was cancelled. The library's own time replaces
// the measured one, and the final response is returned to the library.
ft_response LibPellixPluginCApi::onFileTransferEnd(int handle, int64_t time)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onFileTransferEnd: %d, %ld", handle, static_cast<long>(time));
    TransferSnapshot snapshot;
    {
        std::lock_guard lock(m_mutex);
        if (ftResponse != FT_RESP_CANCELED)
            ftResponse = FT_RESP_COMPLETE;
        transferTime = time;
        snapshot = snapshotLocked();
    }
    raiseTransferStatus(snapshot);
    return static_cast<ft_response>(snapshot.ftResponse);
}

void LibPellixPluginCApi::onStatus(uint8_t status, uint16_t error)
{
    PELLIX_PLUGIN_LOG(kLogDebug, "onStatus: %d, Err: %hX", int(status), error);
    // Library status and error are passed on unchanged, each widened to int32.
    raiseEvent("onFileStatus", EncodableMap{{textValue("ftStatus"), EncodableValue(int32_t(status))},
                                            {textValue("error"), EncodableValue(int32_t(error))}});
}

// Cancelling needs an active handle above zero. ftResponse becomes FT_RESP_CANCELED only after the
// library's cancelTransfer succeeds; from then on, onFileTransferResponse and onFileTransferEnd
// keep that value.
bool LibPellixPluginCApi::cancelFileTransfer()
{
    int32_t handle;
    {
        std::lock_guard lock(m_mutex);
        handle = fileHandle;
    }
    if (handle <= 0) {
        PELLIX_PLUGIN_LOG(kLogError, "cancelFileTransfer() called with no active transfer");
        return false;
    }
    if (!cancelTransfer(handle))
        return false;
    std::lock_guard lock(m_mutex);
    ftResponse = FT_RESP_CANCELED;
    return true;
}

} // namespace lib_pellix
