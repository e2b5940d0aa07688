/*
 * Doubles for the interfaces that the communication factory builds, used by the service and
 * factory tests. While a FakeCreators object lives, five Modbus and gateway kinds produce a
 * FakeModbus or a FakeBluetooth, each a FakeInterface built on RqSim and all sharing one journal
 * list; its destructor restores the saved creators. A double logs calls as "Kind.method(args)", a
 * CommonModbus gets a FakeClient on init, and a family Modbus kind can adopt that client through
 * takeClientFrom. Flags applied through FakeCreators::configure make disconnect slow or hanging,
 * or make the handover throw.
 */
#pragma once

// Interface doubles for the service and factory tests: each records its calls in a
// shared journal, and the Modbus ones carry a shared "client" that a family
// interface can take over, like the real Modbus interfaces do.

#include "qr_com_service/communication_factory.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "rq_sim/rq_sim.h"
#include "sensor_interface/bluetooth_hooks.h"

#include <QStringList>

#include <chrono>
#include <memory>

// Carries only identity: tests compare the shared pointers and their use_count.
struct FakeClient {
    int id = 0;
};

// The doubles derive from RqSim and override what the service calls; every other operation keeps
// the simulator's behaviour.
class FakeInterface : public RqSim {
public:
    FakeInterface(InterfaceKind kind, InterfaceRequest request, std::shared_ptr<QStringList> journal)
        : kind(kind), request(std::move(request)), journal(std::move(journal))
    {
    }

    QString name() const { return interfaceKindName(kind); }

    QCoro::Task<> init() override
    {
        // shared_from_this requires the double to be owned by a shared_ptr, which the creators
        // ensure through make_shared.
        auto self = shared_from_this();
        journal->append(name() + QStringLiteral(".init"));
        // Only a plain CommonModbus gets a client on init, so only it can hand one over.
        if (kind == InterfaceKind::CommonModbus)
            client = std::make_shared<FakeClient>();
        co_return;
    }

    QCoro::Task<bool> connect(bool assumeAbcd) override
    {
        auto self = shared_from_this();
        journal->append(name() + QStringLiteral(".connect(%1)").arg(assumeAbcd ? u"true" : u"false"));
        // The double counts as connected even when connectResult is false.
        connected = true;
        co_return connectResult;
    }

    QCoro::Task<> disconnect() override
    {
        // The strong reference keeps the double alive through the delays, even after the service
        // has replaced and dropped it.
        auto self = shared_from_this();
        if (slowDisconnect)
            co_await delay(std::chrono::milliseconds(200));
        if (hangingDisconnect)
            co_await delay(std::chrono::hours(1));
        // Logged only after the delays, so the journal shows when the disconnect finished, not
        // when it began.
        journal->append(name() + QStringLiteral(".disconnect"));
        connected = false;
    }

    QCoro::Task<bool> isConnected() override { co_return connected; }

    // Both signatures come straight from the fields below; resetting a field makes the read yield
    // nullopt.
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override { co_return signature; }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override { co_return moduleSignature; }

    QCoro::Task<> forceWordOrder(bool force) override
    {
        journal->append(name() + QStringLiteral(".forceWordOrder(%1)").arg(force ? u"true" : u"false"));
        co_return;
    }

    QCoro::Task<> setGatewayMode(int mode) override
    {
        journal->append(name() + QStringLiteral(".setGatewayMode(%1)").arg(mode));
        co_return;
    }

    // Family Modbus interfaces adopt the client of a plain CommonModbus that has one.
    QCoro::Task<bool> takeClientFrom(std::shared_ptr<SensorInterface> previous) override
    {
        auto self = shared_from_this();
        auto plain = std::dynamic_pointer_cast<FakeInterface>(previous);
        const bool family = kind == InterfaceKind::RqModbus || kind == InterfaceKind::ThModbus;
        // No handover unless a family Modbus kind replaces a CommonModbus that holds a client. For
        // example, a CommonModbus that never ran init has a null client and gives false.
        if (!family || !plain || plain->kind != InterfaceKind::CommonModbus || !plain->client)
            co_return false;
        // A short delay makes the handover really suspend, as a real one would.
        co_await delay(std::chrono::milliseconds(10));
        // The client is taken and logged before the failure check, so after a failed handover the
        // client is still shared with this double.
        client = plain->client;
        journal->append(name() + QStringLiteral(".takeClientFrom(") + plain->name() + QStringLiteral(")"));
        if (failHandover)
            throw Exception(QStringLiteral("ModbusConfig can not be loaded!"));
        co_return true;
    }

    // The gateway's family interface goes on with the gateway connection.
    bool keepsLinkOf(const SensorInterface &previous) const override
    {
        const auto *plain = dynamic_cast<const FakeInterface *>(&previous);
        // True only for RqBluetooth following CommonBluetooth; any other pair lets the service
        // close the old link.
        return kind == InterfaceKind::RqBluetooth && plain && plain->kind == InterfaceKind::CommonBluetooth;
    }

    InterfaceKind kind;
    InterfaceRequest request;
    std::shared_ptr<QStringList> journal;
    std::shared_ptr<FakeClient> client;
    bool connected = false;
    bool connectResult = true;
    bool slowDisconnect = false;
    bool hangingDisconnect = false; // a link that does not close in any useful time
    bool failHandover = false;
    // The defaults the service tests expect to see passed through.
    std::optional<std::uint32_t> signature = 11111114u;
    std::optional<std::uint32_t> moduleSignature = 33333336u;
};

class FakeModbus : public FakeInterface {
public:
    using FakeInterface::FakeInterface;
    // Reports a flag that the tests set directly.
    bool isTimeoutDetected() const override { return timeoutDetected; }
    bool timeoutDetected = false;
};

// A gateway interface whose authentication hooks are a member rather than a base, so the
// callbacks reach it only when the service asks the interface for its hooks.
class FakeBluetooth : public FakeInterface {
public:
    using FakeInterface::FakeInterface;
    // Points at the member Hooks object, which lives exactly as long as the double.
    const BluetoothAuthHooks *authHooks() const override { return &m_hooks; }

    BluetoothPasswordProvider passwordProvider;
    BluetoothPasswordPersistCallback persistCallback;
    BluetoothUserPinProvider userPinProvider;

private:
    class Hooks : public BluetoothAuthHooks {
    public:
        explicit Hooks(FakeBluetooth &owner) : m_owner(owner) {}
        void setPasswordProvider(BluetoothPasswordProvider provider) override
        {
            m_owner.passwordProvider = std::move(provider);
        }
        void setPasswordPersistCallback(BluetoothPasswordPersistCallback callback) override
        {
            m_owner.persistCallback = std::move(callback);
        }
        void setUserPinProvider(BluetoothUserPinProvider provider) override
        {
            m_owner.userPinProvider = std::move(provider);
        }

    private:
        FakeBluetooth &m_owner;
    };
    // Built with *this, so the hooks write into the owning double's public fields.
    Hooks m_hooks{*this};
};

// Plugs doubles in for the Modbus and gateway kinds while it lives and puts the
// previous creators back afterwards.
class FakeCreators {
public:
    FakeCreators() : journal(std::make_shared<QStringList>())
    {
        for (InterfaceKind kind : {InterfaceKind::CommonModbus, InterfaceKind::ThModbus, InterfaceKind::RqModbus,
                                   InterfaceKind::CommonBluetooth, InterfaceKind::RqBluetooth}) {
            const bool gateway = kind == InterfaceKind::CommonBluetooth || kind == InterfaceKind::RqBluetooth;
            // The creator copies the journal pointer and this. The object must outlive its
            // creators, which holds because the destructor reinstates the saved creators.
            auto journalRef = journal;
            auto *self = this;
            // setCreator returns the creator it replaced, which is saved for the destructor.
            m_saved.append({kind, CommunicationFactory::setCreator(kind, [kind, gateway, journalRef, self](
                                                                                 const InterfaceRequest &request) {
                                std::shared_ptr<FakeInterface> created;
                                if (gateway)
                                    created = std::make_shared<FakeBluetooth>(kind, request, journalRef);
                                else
                                    created = std::make_shared<FakeModbus>(kind, request, journalRef);
                                // configure is read on each creation, so setting it after
                                // construction but before selectSensor still affects the next
                                // double.
                                if (self->configure)
                                    self->configure(*created);
                                return created;
                            })});
        }
    }
    ~FakeCreators()
    {
        // Puts back every creator replaced in the constructor.
        for (const auto &[kind, creator] : m_saved)
            CommunicationFactory::setCreator(kind, creator);
    }

    std::shared_ptr<QStringList> journal;
    // A shared journal pointer, so a double that outlives the fixture still has a list to write
    // to.
    std::function<void(FakeInterface &)> configure; // applied to every new double

private:
    QList<std::pair<InterfaceKind, InterfaceCreator>> m_saved;
};
