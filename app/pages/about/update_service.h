#pragma once

#include <QCoro/QCoroTask>

#include <optional>

// Asks the download server which application version it offers.
class UpdateService {
public:
    // Time-out of the look-up, in milliseconds of the delay time base.
    static constexpr int requestTimeoutMs = 10000;

    // One GET of the version information (constants::sSoftwareUpdateURI): true when
    // the offered version text differs in any way from the running one, false when
    // they are equal, none when the server gave no usable answer (no network, time-out,
    // another status than 200, malformed JSON, a missing key); the reason is logged.
    // Never throws.
    static QCoro::Task<std::optional<bool>> isSoftwareUpdateAvailable();
};
