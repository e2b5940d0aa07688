/*
 * Gives tests control over the simulated gateway library, always through the Engine singleton.
 * Configuration loading and link drops are passed to the engine. Faults, recorded calls and
 * per-gateway state (password, files, sensor registers, authentication flags) are read or changed
 * while holding the engine's mutex, and the getters return copies. Gateway-side events are
 * injected by posting closures to the engine's link or file worker, so attached interface objects
 * receive them on a library thread. File questions return a shared_future that resolves to the
 * callback's answer.
 */
#include "pellix_lib/pellix_simulation.h"

#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_file_interface.h"
#include "pellix_lib/sim_engine.h"

#include <fstream>
#include <sstream>

using pellix_sim::Engine;

namespace {

Engine &engine()
{
    return Engine::instance();
}

} // namespace

PellixSimulation &PellixSimulation::instance()
{
    static PellixSimulation simulation;
    // Calls Engine::instance() on every access, so the first use of the simulation also reaches
    // the engine before any method here runs.
    engine();
    return simulation;
}

bool PellixSimulation::loadConfigFile(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    // A file that cannot be opened fails before the engine is touched; the error text is written
    // only when the caller passed a pointer.
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    std::stringstream text;
    // The whole file is read into memory and given to the same loader that loadConfigJson uses.
    text << in.rdbuf();
    return engine().loadConfig(text.str(), error);
}

bool PellixSimulation::loadConfigJson(const std::string &json, std::string *error)
{
    return engine().loadConfig(json, error);
}

void PellixSimulation::setFault(Fault fault, bool on)
{
    // The fault flags are shared engine state, so they are changed only under the engine's mutex.
    std::lock_guard lock(engine().mutex());
    auto &f = engine().faults();
    switch (fault) {
    case Fault::NoAnswer: f.noAnswer = on; break;
    case Fault::WrongPassword: f.wrongPassword = on; break;
    case Fault::TlsFailure: f.tlsFailure = on; break;
    case Fault::SlowAnswers: f.slowAnswers = on; break;
    case Fault::InterruptedTransfer: f.interruptedTransfer = on; break;
    }
}

bool PellixSimulation::fault(Fault fault) const
{
    std::lock_guard lock(engine().mutex());
    const auto &f = engine().faults();
    switch (fault) {
    case Fault::NoAnswer: return f.noAnswer;
    case Fault::WrongPassword: return f.wrongPassword;
    case Fault::TlsFailure: return f.tlsFailure;
    case Fault::SlowAnswers: return f.slowAnswers;
    case Fault::InterruptedTransfer: return f.interruptedTransfer;
    }
    // Reached only for a Fault value outside the listed cases, which reads as off.
    return false;
}

std::vector<std::string> PellixSimulation::initializeTexts() const
{
    std::lock_guard lock(engine().mutex());
    // Each getter holds the mutex only while copying, so the caller gets a snapshot that later
    // engine activity does not change.
    return engine().initializeTexts;
}

std::vector<uint32_t> PellixSimulation::addedConfigIds() const
{
    std::lock_guard lock(engine().mutex());
    return engine().addedConfigIds;
}

uint16_t PellixSimulation::mfcIdFilter() const
{
    std::lock_guard lock(engine().mutex());
    return engine().mfcFilter;
}

std::vector<DATA_ARRAY> PellixSimulation::privateKeysSet() const
{
    std::lock_guard lock(engine().mutex());
    return engine().privateKeys;
}

std::vector<std::string> PellixSimulation::configsSent() const
{
    std::lock_guard lock(engine().mutex());
    return engine().configsSent;
}

std::string PellixSimulation::connectedMac() const
{
    std::lock_guard lock(engine().mutex());
    return engine().connectedMacLocked();
}

bool PellixSimulation::isAuthenticated() const
{
    std::lock_guard lock(engine().mutex());
    return engine().authenticatedLocked();
}

bool PellixSimulation::isFileEndpointRegistered() const
{
    std::lock_guard lock(engine().mutex());
    return engine().endpointRegisteredLocked();
}

std::optional<std::string> PellixSimulation::gatewayPassword(const std::string &mac) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    // Empty both for an unknown MAC address and for a gateway whose password holds no value.
    return gw ? gw->password : std::nullopt;
}

std::optional<DATA_ARRAY> PellixSimulation::gatewayFile(const std::string &mac, const std::string &path) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    // Checking count first keeps at() from throwing for a path the gateway does not have.
    if (!gw || !gw->files.count(path))
        return std::nullopt;
    return gw->files.at(path);
}

void PellixSimulation::setGatewayFile(const std::string &mac, const std::string &path, const DATA_ARRAY &content)
{
    std::lock_guard lock(engine().mutex());
    if (auto *gw = engine().gateway(mac))
        gw->files[path] = content;
}

std::optional<DATA_ARRAY> PellixSimulation::receivedFile(const std::string &mac, const std::string &name) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    if (!gw || !gw->received.count(name))
        return std::nullopt;
    return gw->received.at(name);
}

std::optional<uint16_t> PellixSimulation::sensorRegister(const std::string &mac, uint16_t address) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    if (!gw || !gw->sensor.registers.count(address))
        return std::nullopt;
    return gw->sensor.registers.at(address);
}

void PellixSimulation::setSensorRegister(const std::string &mac, uint16_t address, uint16_t value)
{
    std::lock_guard lock(engine().mutex());
    if (auto *gw = engine().gateway(mac))
        gw->sensor.registers[address] = value;
}

bool PellixSimulation::sensorFactoryMode(const std::string &mac) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    // An unknown gateway reads as not in factory mode, and sensorRestarts reports 0 for it.
    return gw && gw->sensor.factoryMode;
}

int PellixSimulation::sensorRestarts(const std::string &mac) const
{
    std::lock_guard lock(engine().mutex());
    const auto *gw = engine().gateway(mac);
    return gw ? gw->sensor.restarts : 0;
}

void PellixSimulation::setAuthStatus(const std::string &mac, bool masterPinSet, bool userPinSet, bool authLocked,
                                     uint16_t remainingLockSeconds)
{
    std::lock_guard lock(engine().mutex());
    if (auto *gw = engine().gateway(mac)) {
        gw->sensor.masterPinSet = masterPinSet;
        gw->sensor.userPinSet = userPinSet;
        gw->sensor.authLocked = authLocked;
        gw->sensor.remainingLockSeconds = remainingLockSeconds;
    }
}

std::shared_future<int> PellixSimulation::gatewayRequestsFile(const std::string &url)
{
    // Held by shared_ptr so the posted closure can be copied and still fulfil the one promise that
    // the returned future watches.
    auto promise = std::make_shared<std::promise<int>>();
    std::shared_future<int> result = promise->get_future().share();
    engine().fileWorker().post([promise, url] {
        // Stays FT_STATUS_ERROR when the hub visits no file interface. If it visits several, the
        // last answer is the one returned.
        ft_status_code status = FT_STATUS_ERROR;
        // The question runs on the file worker and blocks that thread while the test thread may
        // wait on the future.
        engine().hub().file([&](PellixfileInterface *f) { status = f->onFileRequest(url); });
        promise->set_value(status);
    });
    return result;
}

std::shared_future<int> PellixSimulation::gatewayDeletesFile(const std::string &url)
{
    auto promise = std::make_shared<std::promise<int>>();
    std::shared_future<int> result = promise->get_future().share();
    engine().fileWorker().post([promise, url] {
        ft_status_code status = FT_STATUS_ERROR;
        engine().hub().file([&](PellixfileInterface *f) { status = f->onFileDelete(url); });
        promise->set_value(status);
    });
    return result;
}

void PellixSimulation::reportRemoteInfo(const pellix_remote_info_t &info)
{
    // The info is captured by value so the event can still fire after the caller's object is gone.
    // The callback then runs on the link worker, not on the test's thread.
    engine().linkWorker().post(
        [info] { engine().hub().app([&](PellixapplicationInterface *a) { a->onConfigRemoteInfoReceived(info); }); });
}

void PellixSimulation::reportDeviceList(const std::list<std::string> &texts)
{
    // Same pattern: the list is copied into the closure and delivered on the link worker.
    engine().linkWorker().post([texts] { engine().hub().app([&](PellixapplicationInterface *a) { a->onDeviceList(texts); }); });
}

void PellixSimulation::reportConfig(const std::string &config)
{
    engine().linkWorker().post(
        [config] { engine().hub().app([&](PellixapplicationInterface *a) { a->onConfigReceived(config); }); });
}

void PellixSimulation::reportError(int code, const std::string &text)
{
    engine().linkWorker().post([code, text] { engine().hub().app([&](PellixapplicationInterface *a) { a->onError(code, text); }); });
}

void PellixSimulation::dropLink(int code, const std::string &reason)
{
    // Handling of the dropped link is left to the engine.
    engine().dropLink(code, reason);
}

std::vector<LoggerLibC::Entry> PellixSimulation::logEntries() const
{
    // A copy of the logger's history, limited to the most recent 20000 entries.
    return LoggerLibC::instance().recentEntries();
}

void PellixSimulation::clearLog()
{
    LoggerLibC::instance().clearRecentEntries();
}
