#pragma once

#include "qr_utils/listeners.h"

#include <QString>

#include <functional>

// Progress of a whole-file transfer over the gateway: (running, percent, text).
using FileTransferCallback = std::function<void(bool running, int percent, QString text)>;
using FileTransferRegistration = ListenerRegistration;
using FileTransferListeners = Listeners<bool, int, QString>;
