#pragma once

#include "pellix_lib/pellix_types.h"

#include <memory>
#include <string>

// The gateway library's file interface: files to and from the connected gateway.
// The three questions (onFileAnnounce, onFileRequest, onFileDelete) block the library's
// file thread until they return.
class PELLIX_API PellixfileInterface {
public:
    PellixfileInterface();
    virtual ~PellixfileInterface();
    PellixfileInterface(const PellixfileInterface &) = delete;
    PellixfileInterface &operator=(const PellixfileInterface &) = delete;

    // FT_RESP_ACCEPTED (0) when the operation is under way.
    ft_response sendFile(const std::string &name, const DATA_ARRAY &data);
    ft_response requestFile(const std::string &url);
    ft_response deleteFile(const std::string &url);
    bool cancelTransfer(int handle);
    file_ctrl_blk fcb(int handle);
    // The current time stamp (microseconds since the library started).
    int64_t getFileTsc();
    void registerFileEndpoint(std::shared_ptr<FileEndpoint> endpoint);
    void unregisterFileEndpoint();

    void detachCallbacks();

    // Callbacks (slots 0 to 8).
    virtual ft_response onFileAnnounce(int handle, const std::string &name, uint64_t size);
    virtual ft_status_code onFileRequest(const std::string &url);
    virtual ft_status_code onFileDelete(const std::string &url);
    virtual ft_response onFileData(int handle, const DATA_ARRAY &data);
    virtual ft_response onFileTransferEnd(int handle, int64_t time);
    virtual void onFileTransferResponse(int handle, ft_response response);
    virtual void onStatus(uint8_t status, uint16_t error);
    virtual void onFileTransferProgress(int handle, unsigned long current, unsigned long total, int percent);
    virtual void onDisconnected();
};
