/*
 * Runs the register tool's device operations one at a time through a shared turn queue, and keeps
 * the view model's definition list in step with the store. Each change to the list updates
 * m_registers and m_ids together, notifies, then saves the whole list along with the kept
 * undecodable entries. Reads and writes go through _runOperation, which marks the definition busy,
 * checks its ranges, waits for a turn and takes a snapshot. It then runs the step, wrapped in
 * factory mode and gateway mode as asked, passes the turn on and writes the outcome back by stable
 * id. QPointer checks after each await let operations finish on the device after the view model
 * has been destroyed.
 */
#include "register_tool/modbus_register_tool_vm.h"

#include "register_tool/register_value_format.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

#include <QPointer>

#include <deque>
#include <exception>

namespace register_tool_detail {

// The queue of device operations. Shared by the view model and its running operations, so
// the queue outlives a view model that goes while operations wait.
struct OperationTurns {
    // True from the moment one operation holds the turn until passTurn finds nobody waiting.
    bool running = false;
    // Waiting operations in arrival order; the front one gets the next turn.
    std::deque<OneShot<bool>> waiting;
};

} // namespace register_tool_detail

namespace {

using register_tool_detail::OperationTurns;
using Service = ModbusRegisterToolService001;

// Gateway switching is a device step of its own, so withFactoryMode can wrap it just as it wraps
// reads and writes.
enum class DeviceStep { read, write, gatewayOn, gatewayOff };

// The first caller finds running false, claims the turn and continues without suspending. Later
// callers queue and suspend until passTurn completes their entry.
QCoro::Task<> takeTurn(std::shared_ptr<OperationTurns> turns)
{
    if (!turns->running) {
        turns->running = true;
        co_return;
    }
    OneShot<bool> turn;
    turns->waiting.push_back(turn);
    co_await turn.wait(); // every turn is handed on by the operation before it
}

// Hands the turn straight to the oldest waiter and leaves running true, so no new caller can get
// in between. Only an empty queue clears running. Example: A runs while B and C wait; A passes to
// B, B passes to C, and C finds the queue empty and clears running.
void passTurn(OperationTurns &turns)
{
    if (turns.waiting.empty()) {
        turns.running = false;
        return;
    }
    OneShot<bool> next = turns.waiting.front();
    turns.waiting.pop_front();
    next.complete(true);
}

// One device step on the snapshot of a definition; a read answers what it delivered.
QCoro::Task<std::optional<ParaValue>> deviceStep(std::shared_ptr<Service> service, ModbusRegisterDefinition001 d,
                                                 DeviceStep step)
{
    // The definition's fields are narrowed to the int parameters of the service; rangeError has
    // bounded them before the operation queued.
    const int address = static_cast<int>(d.address);
    const int wordCount = static_cast<int>(d.wordCount);
    switch (step) {
    case DeviceStep::read:
        // Gives whatever the service delivered, which may be none.
        co_return co_await service->readRegister(address, d.dataType, wordCount);
    case DeviceStep::write: {
        // A format error happens here, inside the modes already entered.
        const ParaValue value = encodeWriteValue(d);
        co_await service->writeRegister(address, value, d.dataType, wordCount, d.writeSecureRegister);
        co_return std::nullopt;
    }
    case DeviceStep::gatewayOn:
    case DeviceStep::gatewayOff:
        // gatewayOn sends 1 and gatewayOff sends 0.
        co_await service->setGatewayMode(step == DeviceStep::gatewayOn ? 1 : 0);
        co_return std::nullopt;
    }
    // Reached only for a step value outside the enum.
    co_return std::nullopt;
}

// The step inside factory mode when `factoryMode`: enter, the step, leave (also after a
// failed step, whose error then passes on). A failed entry runs neither the step nor the leaving.
QCoro::Task<std::optional<ParaValue>> withFactoryMode(std::shared_ptr<Service> service, bool factoryMode,
                                                      ModbusRegisterDefinition001 d, DeviceStep step)
{
    // Without factory mode the step runs on its own, and its result or exception passes straight
    // through.
    if (!factoryMode)
        co_return co_await deviceStep(service, d, step);
    co_await service->setFactoryMode(true);
    // The failure is stored and handled after the try block, because C++ does not allow co_await
    // inside a catch handler, and leaving factory mode needs an await.
    std::exception_ptr failure;
    std::optional<ParaValue> result;
    try {
        result = co_await deviceStep(service, d, step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await service->setFactoryMode(false);
        } catch (...) {
            // the step's failure is the one reported
        }
        // The step's error is rethrown whether or not leaving factory mode worked.
        std::rethrow_exception(failure);
    }
    // After a successful step, a failure to leave factory mode propagates, and the step's result
    // is discarded.
    co_await service->setFactoryMode(false);
    co_return result;
}

// Rethrows to recover the exception's type: a std::exception gives errorText's wording, and
// anything else gives "unknown error".
QString errorStatus(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Each view model gets its own queue. Operations copy the shared pointer, so the queue lives as
// long as any of them.
ModbusRegisterToolVm001::ModbusRegisterToolVm001(std::shared_ptr<ModbusRegisterToolService001> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_turns(std::make_shared<OperationTurns>())
{
}

ModbusRegisterToolVm001::~ModbusRegisterToolVm001() = default;

// Only silences the signals; operations in progress and saves still run.
void ModbusRegisterToolVm001::dispose()
{
    m_disposed = true;
}

void ModbusRegisterToolVm001::notify()
{
    if (!m_disposed)
        emit changed();
}

void ModbusRegisterToolVm001::notifyRegister(int index)
{
    if (!m_disposed)
        emit registerChanged(index);
}

// Gives -1 once the definition with that id has been deleted.
int ModbusRegisterToolVm001::indexOf(quint64 id) const
{
    return static_cast<int>(m_ids.indexOf(id));
}

// self turns null if the view model is destroyed during an await. Each check then stops the task
// before it touches a member.
QCoro::Task<> ModbusRegisterToolVm001::init()
{
    QPointer<ModbusRegisterToolVm001> self(this);
    const std::shared_ptr<Service> service = m_service;
    // Loading is shown, and notified, before the first await, so the view shows it while the store
    // is read.
    m_isLoading = true;
    notify();
    // Each task is made in a statement of its own: GCC 12 may destroy the temporaries of a
    // co_await expression twice.
    QCoro::Task<StoredRegisterEntries> loading = service->loadRegisterConfigurations();
    const StoredRegisterEntries stored = co_await std::move(loading);
    if (!self)
        co_return;
    QCoro::Task<QList<ModbusRegisterTemplate001>> loadingTemplates = service->loadRegisterTemplates();
    const QList<ModbusRegisterTemplate001> templates = co_await std::move(loadingTemplates);
    if (!self)
        co_return;
    // Entries that cannot be decoded come back in kept, with a warning each; they are written back
    // unchanged on every save.
    const RegisterList list = decodeRegisterList(stored.entries);
    m_templates = templates;
    m_registers = list.definitions;
    // Every definition gets a new id. m_nextId keeps counting across inits, so no id is ever
    // reused: a second init of three entries after an earlier one of two assigns 3, 4 and 5.
    m_ids.clear();
    for (qsizetype i = 0; i < m_registers.size(); ++i)
        m_ids.append(m_nextId++);
    m_kept = list.kept;
    m_warnings = list.warnings;
    // The store's reason for unreadable text goes ahead of the decoding warnings.
    if (stored.unreadable)
        m_warnings.prepend(*stored.unreadable);
    m_isLoading = false;
    notify();
}

QCoro::Task<> ModbusRegisterToolVm001::_saveRegisterConfigurations()
{
    const std::shared_ptr<Service> service = m_service;
    // Kept entries are encoded along with the definitions, so entries the view cannot show survive
    // every save.
    QList<nlohmann::ordered_json> entries = encodeRegisterList(m_registers, m_kept);
    co_await service->saveRegisterConfigurations(std::move(entries));
}

QCoro::Task<> ModbusRegisterToolVm001::addRegister(ModbusRegisterDefinition001 definition)
{
    // copy() gives the stored definition no busy flag and no status text.
    m_registers.append(definition.copy());
    m_ids.append(m_nextId++);
    notify();
    co_await _saveRegisterConfigurations();
}

QCoro::Task<> ModbusRegisterToolVm001::updateRegister(int index, ModbusRegisterDefinition001 definition)
{
    if (index < 0 || index >= m_registers.size())
        co_return;
    // An operation still running for this slot keeps its busy flag. It finds the same id
    // afterwards and writes its outcome into the replacement.
    definition.isBusy = m_registers[index].isBusy;
    definition.statusText.reset();
    m_registers[index] = std::move(definition);
    notify();
    co_await _saveRegisterConfigurations();
}

QCoro::Task<> ModbusRegisterToolVm001::deleteRegister(int index)
{
    if (index < 0 || index >= m_registers.size())
        co_return;
    m_registers.removeAt(index);
    // The id goes at the same position as the definition, which keeps m_ids aligned. A running
    // operation for it then finds -1 and discards its outcome.
    m_ids.removeAt(index);
    notify();
    co_await _saveRegisterConfigurations();
}

void ModbusRegisterToolVm001::setRegisterValue(int index, std::optional<ParaValue> value)
{
    if (index < 0 || index >= m_registers.size())
        return;
    // Neither saved nor validated here. The value is not among the stored fields, so it lives only
    // as long as the view model.
    m_registers[index].value = std::move(value);
    notifyRegister(index);
}

QCoro::Task<> ModbusRegisterToolVm001::readRegister(int index)
{
    if (index < 0 || index >= m_registers.size())
        co_return;
    const ModbusRegisterDefinition001 &d = m_registers[index];
    // The busy check stops a second operation from queueing for the same definition.
    if (d.access == ModbusRegisterAccess001::write || d.isBusy)
        co_return;
    co_await _runOperation(index, Step::read, d.factoryMode, d.gatewayMode);
}

QCoro::Task<> ModbusRegisterToolVm001::writeRegister(int index)
{
    if (index < 0 || index >= m_registers.size())
        co_return;
    ModbusRegisterDefinition001 &d = m_registers[index];
    if (d.access == ModbusRegisterAccess001::read || d.isBusy)
        co_return;
    // Refused with a status text only; the definition never becomes busy and never queues.
    if (d.valueFormat == ModbusRegisterValueFormat001::lockedFloat) {
        d.statusText = QStringLiteral("Writing Locked (float) registers is not supported.");
        notifyRegister(index);
        co_return;
    }
    // A guarded write always runs in factory mode.
    co_await _runOperation(index, Step::write, d.factoryMode || d.writeSecureRegister, d.gatewayMode);
}

// The factoryMode and gatewayMode arguments are fixed at the call. The snapshot taken later
// supplies the address, type, length and value.
QCoro::Task<> ModbusRegisterToolVm001::_runOperation(int index, Step step, bool factoryMode, bool gatewayMode)
{
    QPointer<ModbusRegisterToolVm001> self(this);
    const std::shared_ptr<Service> service = m_service;
    const std::shared_ptr<OperationTurns> turns = m_turns;
    // The id, not the index, identifies the definition after each await, since deletions shift the
    // indices.
    const quint64 id = m_ids[index];
    {
        ModbusRegisterDefinition001 &d = m_registers[index];
        d.isBusy = true;
        d.statusText.reset();
        // A stored address or length outside the form's ranges is refused before any traffic.
        if (const std::optional<QString> refused = d.rangeError()) {
            d.isBusy = false;
            d.statusText = QStringLiteral("Error: ") + *refused;
            notifyRegister(index);
            co_return;
        }
        // Notified as busy before waiting, so the view shows the queued operation.
        notifyRegister(index);
    }

    // From here on the turn is held, and every path must call passTurn, or all later operations
    // wait forever.
    co_await takeTurn(turns);
    // The definition as it is when its turn comes (its value may have been entered meanwhile).
    const int now = self ? indexOf(id) : -1;
    if (self && now < 0) { // deleted while it waited
        passTurn(*turns);
        co_return;
    }
    // The copy fixes what is sent. Edits made during the device steps do not change this
    // operation.
    const ModbusRegisterDefinition001 snapshot = self ? m_registers[now].copy() : ModbusRegisterDefinition001();
    if (!self) { // gone while it waited: nothing left to do this for
        passTurn(*turns);
        co_return;
    }

    std::optional<QString> status;
    std::optional<ParaValue> result;
    std::exception_ptr failure;
    try {
        // Gateway mode is entered inside factory mode whatever the definition's own factoryMode
        // flag, and before the step's own factory mode.
        if (gatewayMode)
            co_await withFactoryMode(service, true, snapshot, DeviceStep::gatewayOn);
        result = co_await withFactoryMode(service, factoryMode, snapshot,
                                          step == Step::read ? DeviceStep::read : DeviceStep::write);
        // A write reports success without a value. A read reports success only when the device
        // delivered bytes.
        if (step == Step::write)
            status = QStringLiteral("Write successful.");
        else if (result)
            status = QStringLiteral("Read successful.");
        else
            status = QStringLiteral("No value received.");
    } catch (...) {
        failure = std::current_exception();
    }
    // An error replaces the success text; a failed read leaves result empty, so the stored value
    // is kept.
    if (failure)
        status = QStringLiteral("Error: ") + errorStatus(failure);
    // Leaving gateway mode is tried even after a failed step, and its own failure replaces the
    // status. Example: a read succeeds but leaving fails; the status names the leaving error, yet
    // the read value is still stored below.
    if (gatewayMode) {
        failure = nullptr;
        try {
            co_await withFactoryMode(service, true, snapshot, DeviceStep::gatewayOff);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            status = QStringLiteral("Error leaving gateway mode: ") + errorStatus(failure);
    }
    // The turn passes only after both modes are left, so the next operation starts with none
    // active. It passes before the self check, so a destroyed view model still frees the queue.
    passTurn(*turns);

    if (!self)
        co_return;
    // Looked up again by id: a definition deleted during the device steps discards the outcome.
    const int at = indexOf(id);
    if (at < 0)
        co_return;
    ModbusRegisterDefinition001 &d = m_registers[at];
    // Formatting uses the definition as it is now, which may have been updated since the snapshot.
    if (step == Step::read && result)
        d.value = formatReadValue(d, *result);
    d.statusText = status;
    d.isBusy = false;
    notifyRegister(at);
}
