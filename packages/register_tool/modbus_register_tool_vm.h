#pragma once

#include "register_tool/modbus_register_tool_service.h"
#include "register_tool/register_store.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace register_tool_detail {
struct OperationTurns;
}

// The view model of the register tool: the stored definitions, the templates of the
// connected sensor type, and reading and writing each definition on the sensor.
//
// Device operations run one at a time, in the order they were asked for: an operation waits
// (its definition busy) until the one before it has left the sensor's gateway and factory
// modes, so one never leaves a mode that another still needs. An operation still running
// when the view model goes finishes against the device; its results then reach nobody.
// A disposed view model notifies nobody.
class ModbusRegisterToolVm001 : public QObject {
    Q_OBJECT

public:
    explicit ModbusRegisterToolVm001(std::shared_ptr<ModbusRegisterToolService001> service, QObject *parent = nullptr);
    ~ModbusRegisterToolVm001() override;

    const QList<ModbusRegisterDefinition001> &registers() const { return m_registers; }
    const QList<ModbusRegisterTemplate001> &templates() const { return m_templates; }
    bool isLoading() const { return m_isLoading; }
    // What the stored list held that cannot be shown (kept unchanged in the store).
    const QStringList &warnings() const { return m_warnings; }

    // Loads the stored list and the templates. Never fails: what cannot be decoded is kept
    // and named in warnings().
    QCoro::Task<> init();

    // Change the list and store it; a store that cannot be written raises (the list shown
    // already holds the change). An index outside the list changes nothing.
    QCoro::Task<> addRegister(ModbusRegisterDefinition001 definition);
    QCoro::Task<> updateRegister(int index, ModbusRegisterDefinition001 definition);
    QCoro::Task<> deleteRegister(int index);

    // Read or write the definition at the index; the outcome goes to its value and status
    // text. Never fail. Nothing happens for a busy definition, a read of a write-only one or
    // a write of a read-only one.
    QCoro::Task<> readRegister(int index);
    QCoro::Task<> writeRegister(int index);
    // Stores an entered value; no device access.
    void setRegisterValue(int index, std::optional<ParaValue> value);

    // Stops all notifications; idempotent.
    void dispose();

signals:
    // The list, the loading state or the warnings changed.
    void changed();
    // The value, busy flag or status text of the definition at the index changed.
    void registerChanged(int index);

private:
    enum class Step { read, write };

    QCoro::Task<> _runOperation(int index, Step step, bool factoryMode, bool gatewayMode);
    QCoro::Task<> _saveRegisterConfigurations();
    int indexOf(quint64 id) const;
    void notify();
    void notifyRegister(int index);

    std::shared_ptr<ModbusRegisterToolService001> m_service;
    std::shared_ptr<register_tool_detail::OperationTurns> m_turns;
    QList<ModbusRegisterDefinition001> m_registers;
    QList<quint64> m_ids; // one per definition, stable while it lives
    quint64 m_nextId = 1;
    QList<KeptRegisterEntry> m_kept;
    QList<ModbusRegisterTemplate001> m_templates;
    QStringList m_warnings;
    bool m_isLoading = true;
    bool m_disposed = false;
};
