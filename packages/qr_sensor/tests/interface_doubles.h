#pragma once

// Device-interface doubles for the worker tests, served through the communication
// factory in place of the Modbus interfaces. Each records its reads in a journal
// that the tests' callbacks also write to, so one list shows reads and callbacks
// in the order they happened.

#include "qr_com_service/communication_factory.h"
#include "rq_sim/rq_sim.h"
#include "th_interface/th_interface.h"
#include "qr_utils/async.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

// Holds reads while closed (a sensor in the middle of answering).
class ReadGate : public QObject {
    Q_OBJECT
public:
    bool closed = false;
    int waiting = 0;

    QCoro::Task<> pass()
    {
        if (!closed)
            co_return;
        ++waiting;
        // Hang guard only; the tests open the gate.
        co_await qCoro(this, &ReadGate::opened, std::chrono::seconds(20));
        --waiting;
    }
    void open()
    {
        closed = false;
        emit opened();
    }

signals:
    void opened();
};

// What the reads of a double have in common: a journal, fixed answers, a gate and
// a link that can stop answering like a paused Modbus peer (reads give nothing and
// the time-out tracking reports the run of time-outs).
struct DoubleState {
    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    QHash<QString, std::optional<ParaValue>> answers; // by sId; else the simulator's value
    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
    bool paused = false;
    // Counts down with every read once set; the read that takes it to zero is the
    // first one that times out.
    std::optional<int> readsUntilPause;
    int reads = 0;
    // A link that is down until a connect has finished; none: the simulator's own link.
    std::optional<bool> linkUp;
    int connects = 0;
    int connectsAtOnce = 0;
    int mostConnectsAtOnce = 0;

    // Takes a turn of the event loop before the link is up, as a real link does.
    QCoro::Task<bool> connect()
    {
        journal->append(QStringLiteral("connect"));
        ++connects;
        mostConnectsAtOnce = std::max(mostConnectsAtOnce, ++connectsAtOnce);
        co_await delay(std::chrono::milliseconds(100));
        --connectsAtOnce;
        linkUp = true;
        co_return true;
    }

    QCoro::Task<std::optional<ParaValue>> read(Parameter para)
    {
        journal->append(QStringLiteral("read ") + para.sId);
        ++reads;
        co_await gate->pass();
        if (readsUntilPause && --*readsUntilPause <= 0)
            paused = true;
        if (paused)
            co_return std::nullopt;
        if (answers.contains(para.sId))
            co_return answers.value(para.sId);
        co_return RqSim::simulatedValue(para.sId, para.sDatatype, QDateTime::currentDateTime());
    }
};

// An RQ-family Modbus interface.
class RqModbusDouble : public RqSim {
public:
    explicit RqModbusDouble(std::shared_ptr<DoubleState> state) : state(std::move(state)) {}

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        auto self = shared_from_this();
        auto s = state;
        co_return co_await s->read(std::move(para));
    }
    QCoro::Task<std::optional<std::uint32_t>> getErrorcode() override
    {
        state->journal->append(QStringLiteral("read status word"));
        co_return statusWord;
    }
    bool isTimeoutDetected() const override { return state->paused; }
    QCoro::Task<bool> connect(bool assumeAbcd) override
    {
        auto self = shared_from_this();
        auto s = state;
        if (!s->linkUp)
            co_return co_await RqSim::connect(assumeAbcd);
        co_return co_await s->connect();
    }
    QCoro::Task<bool> isConnected() override
    {
        if (!state->linkUp)
            return RqSim::isConnected();
        return answer(*state->linkUp);
    }

    std::shared_ptr<DoubleState> state;
    std::optional<std::uint32_t> statusWord = 0u;

private:
    static QCoro::Task<bool> answer(bool value) { co_return value; }
};

// A TH-family Modbus interface: no reference conditions, no status word.
class ThModbusDouble : public ThInterface {
public:
    explicit ThModbusDouble(std::shared_ptr<DoubleState> state) : state(std::move(state)) {}
    bool isTimeoutDetected() const override { return state->paused; }

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        auto self = shared_from_this();
        auto s = state;
        co_return co_await s->read(std::move(para));
    }
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<bool> connect(bool) override { co_return true; }
    QCoro::Task<> disconnect() override { co_return; }
    QCoro::Task<bool> isConnected() override { co_return true; }
    QCoro::Task<bool> getConnectionStatus() override { co_return true; }
    QCoro::Task<bool> setPara(Parameter, ParaValue) override { co_return false; }
    QCoro::Task<std::optional<std::uint32_t>> getU32(int) override { co_return std::nullopt; }
    QCoro::Task<std::optional<double>> getFloat(int) override { co_return std::nullopt; }
    QCoro::Task<> setU32(int, std::uint32_t) override { co_return; }
    QCoro::Task<> setFloat(int, double) override { co_return; }
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig) override { co_return std::nullopt; }
    QCoro::Task<> writeBytes(ModbusRegisterConfig, QByteArray) override { co_return; }
    QCoro::Task<> writeSecureRegister(int, std::uint32_t) override { co_return; }
    QCoro::Task<> forceWordOrder(bool) override { co_return; }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override { co_return std::nullopt; }
    QCoro::Task<QString> getRTCount() override { co_return QString(); }
    QCoro::Task<> setGatewayMode(int) override { co_return; }
    QCoro::Task<> setFactoryMode() override { co_return; }
    QCoro::Task<> quitFactoryMode() override { co_return; }
    QCoro::Task<> setFactoryDefaults() override { co_return; }
    QCoro::Task<> resetDevice() override { co_return; }
    QCoro::Task<std::optional<Rs485Setting>> getRs485() override { co_return Rs485Setting{}; }
    QCoro::Task<> setRs485(Rs485Setting) override { co_return; }
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override { co_return std::nullopt; }
    QCoro::Task<> setMbTcpTimeout(int) override { co_return; }

    std::shared_ptr<DoubleState> state;
};

// Serves the doubles for the RQ and TH Modbus kinds while it lives.
class DoubleCreators {
public:
    explicit DoubleCreators(std::shared_ptr<DoubleState> state)
    {
        m_rq = CommunicationFactory::setCreator(InterfaceKind::RqModbus, [state](const InterfaceRequest &) {
            return std::make_shared<RqModbusDouble>(state);
        });
        m_th = CommunicationFactory::setCreator(InterfaceKind::ThModbus, [state](const InterfaceRequest &) {
            return std::make_shared<ThModbusDouble>(state);
        });
    }
    ~DoubleCreators()
    {
        CommunicationFactory::setCreator(InterfaceKind::RqModbus, m_rq);
        CommunicationFactory::setCreator(InterfaceKind::ThModbus, m_th);
    }

private:
    InterfaceCreator m_rq;
    InterfaceCreator m_th;
};
