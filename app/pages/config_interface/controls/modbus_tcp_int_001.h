#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"
#include "sensor_interface/para_value.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The Modbus TCP control: unit id, port, word order and time-out, each saved on its own
// with the "✓" beside it; a field that differs from what was read or last saved is marked.

class ModbusTcpIntModel001 : public ControlModel {
    Q_OBJECT
public:
    int iUid = 0;
    int iPort = 0;
    int iTimeout = 0;
    int iWordOrderIdx = 0;

    void setUid(int v) { assign(iUid, v); }
    void setPort(int v) { assign(iPort, v); }
    void setTimeout(int v) { assign(iTimeout, v); }
    void setWordOrderIdx(int v) { assign(iWordOrderIdx, v); }
};

struct ModbusTcpIntSnapshot {
    int iUid = 0, iPort = 0, iTimeout = 0, iWordOrderIdx = 0;
    static ModbusTcpIntSnapshot fromModel(const ModbusTcpIntModel001 &m)
    {
        return {m.iUid, m.iPort, m.iTimeout, m.iWordOrderIdx};
    }
};

// The reads give none when the sensor gave no value (never a stand-in). The word order is
// the sensor's answer as it came: the value of an option, or an entry of the sensor's own
// given as text (the simulator answers "Default").
class ModbusTcpIntService001 {
public:
    virtual ~ModbusTcpIntService001() = default;
    virtual QCoro::Task<std::optional<int>> getUid() = 0;
    virtual QCoro::Task<std::optional<int>> getPort() = 0;
    virtual QCoro::Task<std::optional<ParaValue>> getWordOrder() = 0;
    virtual QCoro::Task<std::optional<int>> getTimeout() = 0;
    virtual std::optional<DropDownItems> getWordOrdersList() = 0;
    virtual QCoro::Task<> setUid(int uid) = 0;
    virtual QCoro::Task<> setPort(int port) = 0;
    virtual QCoro::Task<> setWordOrder(int order) = 0;
    virtual QCoro::Task<> setTimeout(int seconds) = 0;
};

class ModbusTcpIntVm001 : public ControlVm {
    Q_OBJECT
public:
    enum class Field { uid, port, wordOrder, timeout };
    // The value iWordOrderIdx holds while the word order is the sensor's own text entry
    // (no option's value: word orders are 16-bit words).
    static constexpr int sensorOwnWordOrder = -1;

    explicit ModbusTcpIntVm001(std::shared_ptr<ModbusTcpIntService001> service);
    ModbusTcpIntModel001 &model() { return m_model; }
    // The options, and last the sensor's own entry when it answered one.
    DropDownItems wordOrderList() const;

    // Raises when a value could not be read: the control then offers "Retry", never a
    // field that a save could write back unread.
    QCoro::Task<> init();
    QCoro::Task<> save(Field field);
    QCoro::Task<> setUid() { return save(Field::uid); }
    QCoro::Task<> setPort() { return save(Field::port); }
    QCoro::Task<> setWordOrder() { return save(Field::wordOrder); }
    QCoro::Task<> setTimeout() { return save(Field::timeout); }

    bool isDirty(Field field) const;
    bool isUidDirty() const { return isDirty(Field::uid); }
    bool isPortDirty() const { return isDirty(Field::port); }
    bool isWordOrderDirty() const { return isDirty(Field::wordOrder); }
    bool isTimeoutDirty() const { return isDirty(Field::timeout); }
    // What "Word Order" offers and shows: a value none of the options carries shows as
    // "Unknown value (n)" (its "✓" refuses to write it).
    HeldChoice wordOrderChoice() const;
    std::optional<DropDownItem> selectedWordOrder() const { return wordOrderChoice().shown; }

private:
    std::shared_ptr<ModbusTcpIntService001> m_service;
    ModbusTcpIntModel001 m_model;
    std::optional<ModbusTcpIntSnapshot> m_snapshot;
    DropDownItems m_wordOrderList;
    // The word order as the sensor named it, when it gave a text instead of a value.
    QString m_sensorWordOrder;
};

// Two rows of two fields above 750 px of window width, one column otherwise.
class ModbusTcpIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit ModbusTcpIntView001(std::shared_ptr<ModbusTcpIntService001> service, QWidget *parent = nullptr);
    ModbusTcpIntVm001 *viewModel() const;

private:
    std::shared_ptr<ModbusTcpIntService001> m_service;
    ViewModelBuilder<ModbusTcpIntVm001> *m_binding;
};
