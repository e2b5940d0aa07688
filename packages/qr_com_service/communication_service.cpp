/*
 * Holds the current sensor interface and a LinkState shared with coroutines. LinkState's
 * generation counter lets a suspended coroutine notice that another interface was installed or
 * disconnect() was called meanwhile. selectSensor and switchSensor build through the factory and
 * install the result. They give the replaced interface to RetiringLinks for a background
 * disconnect unless the new one keeps its link, and init and connect wait for those disconnects
 * first. connect, disconnect and connectError together track whether a link was meant to be up and
 * why it was lost.
 */
#include "qr_com_service/communication_service.h"

#include "qr_com_service/communication_factory.h"
#include "qr_com_service/retiring_links.h"
#include "qr_utils/errors.h"

#include <utility>

// RetiringLinks calls shared_from_this in retire, so it has to be owned by a shared_ptr from the
// start. Tasks and waiting coroutines then hold it alive.
CommunicationService::CommunicationService() : m_retiring(std::make_shared<RetiringLinks>()) {}

CommunicationService::~CommunicationService() = default;

// Callers keep the result in a local, so they go on working with the interface they started with
// even if another is selected while they wait.
SensorInterfacePtr CommunicationService::requireInterface() const
{
    if (!m_current)
        throw StateError(QStringLiteral("Sensor is not selected."));
    return m_current;
}

// Bumping the generation makes any connect or switch still in flight stop updating the link state,
// and the new link starts as meant to be down with no loss cause. isModbusTcp follows the type of
// the params, not the protocol: TCP params give true, RTU params give false, and anything else,
// null included, gives none.
void CommunicationService::install(SensorInterfacePtr next, ProtocolType protocol, const ConnectionParamsPtr &params)
{
    m_current = std::move(next);
    ++m_link->generation;
    m_link->disconnectExpected = true;
    m_link->lossCause.clear();
    m_isBluetooth = protocol == ProtocolType::Bluetooth;
    if (dynamic_cast<const ModbusTCPParams *>(params.get()))
        m_isModbusTcp = true;
    else if (dynamic_cast<const ModbusRTUParams *>(params.get()))
        m_isModbusTcp = false;
    else
        m_isModbusTcp.reset();
}

// The factory runs before any state changes, so if it throws nothing is touched. The replaced
// interface is not retired when it is the same object or when the new one reports keepsLinkOf it.
void CommunicationService::selectSensor(DeviceFamilyEnum family, ProtocolType protocol, ConnectionParamsPtr params,
                                        QString definitionPath, bool useServiceAdapter)
{
    SensorInterfacePtr next = CommunicationFactory::create(family, protocol, params, std::move(definitionPath),
                                                           useServiceAdapter);
    SensorInterfacePtr previous = m_current;
    install(next, protocol, params);
    if (previous && previous != next && !next->keepsLinkOf(*previous))
        m_retiring->retire(std::move(previous));
}

// Unlike selectSensor, the previous interface is not retired at once. The handover is tried first,
// and only a failed handover leads to retiring.
QCoro::Task<bool> CommunicationService::switchSensor(DeviceFamilyEnum family, ProtocolType protocol,
                                                     ConnectionParamsPtr params, QString definitionPath,
                                                     bool useServiceAdapter)
{
    SensorInterfacePtr next = CommunicationFactory::create(family, protocol, params, std::move(definitionPath),
                                                           useServiceAdapter);
    SensorInterfacePtr previous = m_current;
    install(next, protocol, params);
    // With no previous interface, or the same one again, there is nothing to hand over. The caller
    // gets false and runs init and connect.
    if (!previous || previous == next)
        co_return false;

    // From here on only locals are used: the service may be gone after the wait.
    std::shared_ptr<RetiringLinks> retiring = m_retiring;
    const std::shared_ptr<LinkState> link = m_link;
    // Captured after install, so only a later select, switch or disconnect makes the checks below
    // skip their update.
    const quint64 generation = link->generation;
    // An error here reaches the caller; `previous` is then only dropped, since the
    // new interface may already share its client.
    const bool taken = co_await next->takeClientFrom(previous);
    // The new interface goes on over the link the previous one had connected.
    if (link->generation == generation)
        link->disconnectExpected = !taken;
    // When the client was taken, previous is not retired and is only released when this coroutine
    // ends.
    if (!taken && !next->keepsLinkOf(*previous))
        retiring->retire(std::move(previous));
    co_return taken;
}

// Waits, up to waitIdle's default limit, for replaced interfaces to finish disconnecting before
// init may open the same port.
QCoro::Task<> CommunicationService::init()
{
    SensorInterfacePtr iface = requireInterface();
    std::shared_ptr<RetiringLinks> retiring = m_retiring;
    co_await retiring->waitIdle();
    co_await iface->init();
}

QCoro::Task<bool> CommunicationService::connect(bool assumeAbcd)
{
    SensorInterfacePtr iface = requireInterface();
    std::shared_ptr<RetiringLinks> retiring = m_retiring;
    const std::shared_ptr<LinkState> link = m_link;
    const quint64 generation = link->generation;
    // The generation was captured before this wait, so a select or disconnect that happens during
    // the wait cancels the state updates below.
    co_await retiring->waitIdle();
    // A link meant to be up that is connected again went down by itself (the live values
    // reconnect it): why it went is kept before the new attempt replaces the link's reason,
    // and a failed attempt leaves it lost.
    if (link->generation == generation && !link->disconnectExpected && link->lossCause.isEmpty())
        link->lossCause = iface->connectError();
    const bool connected = co_await iface->connect(assumeAbcd);
    // Only a successful connect of the same generation marks the link as up and clears the kept
    // cause. For example: a link that was up drops, and a reconnect attempt stores
    // iface->connectError() as lossCause; if that attempt fails, the cause stays and
    // connectError() keeps returning it.
    if (link->generation == generation && connected) {
        link->disconnectExpected = false;
        link->lossCause.clear();
    }
    co_return connected;
}

// A kept loss cause takes priority over the interface's own text. With no interface and no loss
// cause the result is empty.
QString CommunicationService::connectError() const
{
    if (!m_link->lossCause.isEmpty())
        return m_link->lossCause;
    return m_current ? m_current->connectError() : QString();
}

// The state is changed before awaiting, so the link counts as meant to be down even if the
// interface's disconnect throws.
QCoro::Task<> CommunicationService::disconnect()
{
    SensorInterfacePtr iface = requireInterface();
    // A connect still under way must not mark the link as meant to be up.
    ++m_link->generation;
    m_link->disconnectExpected = true;
    m_link->lossCause.clear();
    co_await iface->disconnect();
}

// Like the forwards below, this throws StateError through requireInterface when no sensor is
// selected.
QCoro::Task<std::optional<std::uint32_t>> CommunicationService::getCodeSignatureApp()
{
    SensorInterfacePtr iface = requireInterface();
    co_return co_await iface->getCodeSignatureApp();
}

QCoro::Task<std::optional<std::uint32_t>> CommunicationService::getCodeSignatureSensorModule()
{
    SensorInterfacePtr iface = requireInterface();
    co_return co_await iface->getCodeSignatureSensorModule();
}

QCoro::Task<> CommunicationService::forceWordOrder()
{
    SensorInterfacePtr iface = requireInterface();
    // Always passes true.
    co_await iface->forceWordOrder(true);
}

QCoro::Task<> CommunicationService::setGatewayMode(int mode)
{
    SensorInterfacePtr iface = requireInterface();
    co_await iface->setGatewayMode(mode);
}

// Unlike the other forwards, this answers false instead of throwing when nothing is selected.
QCoro::Task<bool> CommunicationService::isConnected()
{
    SensorInterfacePtr iface = m_current;
    if (!iface)
        co_return false;
    co_return co_await iface->isConnected();
}

// Reads the current interface directly, so no sensor selected simply gives false.
bool CommunicationService::isTimeoutDetected() const
{
    return m_current && m_current->isTimeoutDetected();
}

void CommunicationService::setBluetoothPasswordProvider(BluetoothPasswordProvider provider)
{
    // Only an interface whose authHooks() is non-null receives the provider. The service does not
    // store it, so an interface selected later does not get it.
    if (BluetoothAuthHooks *hooks = m_current ? m_current->authHooks() : nullptr)
        hooks->setPasswordProvider(std::move(provider));
}

void CommunicationService::setBluetoothPasswordPersistCallback(BluetoothPasswordPersistCallback callback)
{
    if (BluetoothAuthHooks *hooks = m_current ? m_current->authHooks() : nullptr)
        hooks->setPasswordPersistCallback(std::move(callback));
}

void CommunicationService::setBluetoothUserPinSetupProviders(BluetoothUserPinSetupConfirmProvider confirmProvider,
                                                             BluetoothUserPinProvider pinProvider)
{
    Q_UNUSED(confirmProvider);
    if (BluetoothAuthHooks *hooks = m_current ? m_current->authHooks() : nullptr)
        hooks->setUserPinProvider(std::move(pinProvider));
}
