#pragma once

// Inner working of the simulated gateway library (not part of its interface).

#include "pellix_lib/json_config.h"
#include "pellix_lib/pellix_types.h"
#include "pellix_lib/sim_sensor.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PellixapplicationInterface;
class PellixsecurityInterface;
class PellixfileInterface;

namespace pellix_sim {

// One library thread running its tasks in time order (equal times: in posting order).
class Worker {
public:
    Worker();
    ~Worker();
    // Drops the pending tasks, lets a running one finish and joins the thread; later
    // posts are ignored. The object stays valid, so a task still running may post to it.
    void stop();
    void post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

private:
    void run();
    using Clock = std::chrono::steady_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    uint64_t m_sequence = 0;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> m_tasks;
    std::thread m_thread;
};

// The objects that receive the callbacks: per interface the one constructed last. A call
// is counted while it runs, so detaching can wait until no call into an object runs.
class CallbackHub {
public:
    void attach(PellixapplicationInterface *o) { attachTo(m_app, o); }
    void attach(PellixsecurityInterface *o) { attachTo(m_security, o); }
    void attach(PellixfileInterface *o) { attachTo(m_file, o); }
    void detach(const void *object);

    template<typename F>
    bool app(F &&f) { return call(m_app, std::forward<F>(f)); }
    template<typename F>
    bool security(F &&f) { return call(m_security, std::forward<F>(f)); }
    template<typename F>
    bool file(F &&f) { return call(m_file, std::forward<F>(f)); }

private:
    template<typename I>
    void attachTo(std::vector<I *> &list, I *o)
    {
        std::lock_guard lock(m_mutex);
        list.push_back(o);
    }

    template<typename I, typename F>
    bool call(std::vector<I *> &list, F &&f)
    {
        I *target;
        {
            std::lock_guard lock(m_mutex);
            if (list.empty())
                return false;
            target = list.back();
            ++m_running[target];
        }
        enter(target);
        try {
            f(target);
        } catch (...) {
        }
        leave(target);
        return true;
    }

    void enter(const void *target);
    void leave(const void *target);

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<PellixapplicationInterface *> m_app;
    std::vector<PellixsecurityInterface *> m_security;
    std::vector<PellixfileInterface *> m_file;
    std::map<const void *, int> m_running;
};

struct Timing {
    int scanIntervalMs = 1000;
    int linkStepMs = 20;
    int answerDelayMs = 10;
    int connectTimeoutMs = 3000;
    int slowAnswerMs = 5000;
    int fileChunkSize = 512;
    int fileChunkDelayMs = 2;
};

struct Faults {
    bool noAnswer = false;
    bool wrongPassword = false;
    bool tlsFailure = false;
    bool slowAnswers = false;
    bool interruptedTransfer = false;
};

struct SimGateway {
    std::string mac;
    std::string name;
    std::string location;
    int rssi = 0;
    uint32_t cfgid = 0;
    std::optional<uint16_t> mfcId;
    std::optional<std::string> password;
    uint32_t pellixVersion = 0;
    uint32_t deviceVersion = 0;
    uint32_t modbusVersion = 0;
    std::string advValuesJson = "[]";
    SimSensor sensor;
    std::map<std::string, DATA_ARRAY> files;
    std::map<std::string, DATA_ARRAY> received;
};

class Engine {
public:
    // The process-wide engine, configured from the file named by PELLIX_SIM_CONFIG.
    static Engine &instance();
    // An engine with the default simulation, or with the given configuration text
    // (a text that does not load is logged and leaves the default).
    explicit Engine(const std::string &configText = {}, const std::string &configName = {});
    ~Engine();

    CallbackHub &hub() { return m_hub; }

    // Application interface.
    void initialize(const std::string &config);
    void connect(const std::string &mac);
    void disconnect();
    // The gateway ends the link by itself (out of range, switched off): the error that says
    // why, then what a disconnect reports.
    void dropLink(int code, const std::string &reason);
    void scan();
    void stopScan();
    void setMfcIdFilter(uint16_t mfcId);
    void modbusRequest(int id, int fc, int regAddr, int numRegs);
    void modbusRequestJson(const std::string &request);
    int sendConfig(const std::string &config);
    void addConfig(uint32_t id, JsonConfig *config);
    uint32_t configId(const std::string &mac);
    std::shared_ptr<FileEndpoint> fileEndpoint();

    // Security interface.
    bool requestPrivateKey(ssl_fmt_type_t format);
    bool setPrivateKey(const DATA_ARRAY &key);
    bool genCertificate();
    bool setPassword(const std::string &oldPassword, const std::string &newPassword);
    bool clearPassword(const std::string &oldPassword);
    bool sendPassword(const std::string &password);
    static bool isPasswordValid(const std::string &password);
    bool isSecure();
    remote_pw_status passwordStatus();

    // File interface.
    ft_response sendFile(const std::string &name, const DATA_ARRAY &data);
    ft_response requestFile(const std::string &url);
    ft_response deleteFile(const std::string &url);
    bool cancelTransfer(int handle);
    file_ctrl_blk fcb(int handle);
    int64_t tsc() const;
    void registerEndpoint(std::shared_ptr<FileEndpoint> endpoint);
    void unregisterEndpoint();

    // Control (PellixSimulation).
    bool loadConfig(const std::string &json, std::string *error);
    std::mutex &mutex() { return m_mutex; }
    Faults &faults() { return m_faults; }
    SimGateway *gateway(const std::string &mac); // lock held by the caller
    std::vector<std::string> initializeTexts;
    std::vector<uint32_t> addedConfigIds;
    std::vector<DATA_ARRAY> privateKeys;
    std::vector<std::string> configsSent;
    uint16_t mfcFilter = 0;
    std::string connectedMacLocked() const;
    bool authenticatedLocked() const { return m_link == Link::Connected && m_authenticated; }
    bool endpointRegisteredLocked() const { return m_endpointRegistered; }
    Worker &linkWorker() { return *m_linkWorker; }
    Worker &fileWorker() { return *m_fileWorker; }

private:
    enum class Link { Idle, Scanning, Connecting, Connected };
    struct Transfer {
        bool active = false;
        int handle = 0;
        bool cancelled = false;
        uint64_t session = 0;
    };
    struct Chunks;

    void log(int level, const std::string &text);
    std::chrono::milliseconds answerDelayLocked() const;
    // After the answer delay, on the link worker: runs `change` on the connected gateway
    // under the lock and reports PELLIX_PW_ACCEPTED with `done` when it says it took
    // place, PELLIX_PW_DECLINED with `notDone` otherwise. False without a secure link.
    bool postPasswordChange(std::function<bool(SimGateway &)> change, const char *done, const char *notDone);
    bool sessionAlive(uint64_t session);
    std::string gatewayJsonLocked(const SimGateway &gateway) const;
    std::string modbusAnswerLocked(const std::string &request, std::string *error);
    struct Drop {
        int code;
        std::string reason;
    };
    // Ends the link asked for (no drop) or by the gateway (with its error).
    void endLink(std::optional<Drop> drop);
    void connectPhaseConnected(uint64_t session);
    void connectPhaseTls(uint64_t session);
    void connectPhasePassword(uint64_t session);
    void scanReport(uint64_t generation);
    void runRequest(std::string url, uint64_t session);
    void runChunk(std::shared_ptr<Chunks> job);
    void finishTransfer(int handle);

    mutable std::mutex m_mutex;
    CallbackHub m_hub;
    Timing m_timing;
    Faults m_faults;
    std::vector<SimGateway> m_gateways;
    Link m_link = Link::Idle;
    int m_current = -1;
    uint64_t m_session = 0;
    uint64_t m_scanGeneration = 0;
    bool m_tlsDone = false;
    bool m_authenticated = false;
    bool m_endpointRegistered = false;
    bool m_privateKeySet = false;
    std::shared_ptr<FileEndpoint> m_endpoint;
    std::vector<std::unique_ptr<JsonConfig>> m_configs;
    Transfer m_transfer;
    std::map<int, file_ctrl_blk> m_fcbs;
    int m_nextHandle = 1;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();

    // Last members: the threads stop before anything they use is destroyed.
    std::unique_ptr<Worker> m_linkWorker;
    std::unique_ptr<Worker> m_fileWorker;
};

} // namespace pellix_sim
