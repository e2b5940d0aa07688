#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The Modbus RTU control: the sensor's RS-485 setting (unit id, baud rate, stop bits,
// parity, word order) written in one step with "Set". A new setting takes effect only
// after a restart, so a save ends the connection (the service asks about the restart,
// disconnects and brings the Connect page forward).

// Each field is absent until read.
class ModbusIntModel001 : public ControlModel {
    Q_OBJECT
public:
    std::optional<int> iModbusId;
    std::optional<int> iBaudRateIdx;
    std::optional<int> iStopBitsIdx;
    std::optional<int> iParityIdx;
    std::optional<int> iWordOrderIdx;

    void setModbusId(std::optional<int> v) { assign(iModbusId, v); }
    void setBaudRateIdx(std::optional<int> v) { assign(iBaudRateIdx, v); }
    void setStopBitsIdx(std::optional<int> v) { assign(iStopBitsIdx, v); }
    void setParityIdx(std::optional<int> v) { assign(iParityIdx, v); }
    void setWordOrderIdx(std::optional<int> v) { assign(iWordOrderIdx, v); }
};

struct ModbusIntSnapshot {
    std::optional<int> iModbusId, iBaudRateIdx, iStopBitsIdx, iParityIdx, iWordOrderIdx;
    static ModbusIntSnapshot fromModel(const ModbusIntModel001 &m)
    {
        return {m.iModbusId, m.iBaudRateIdx, m.iStopBitsIdx, m.iParityIdx, m.iWordOrderIdx};
    }
};

class ModbusIntService001 {
public:
    virtual ~ModbusIntService001() = default;
    // Raises when the setting could not be read (never a stand-in).
    virtual QCoro::Task<std::unique_ptr<ModbusIntModel001>> getModbusIntSettings() = 0;
    // Refuses a model with an unread field; writes, asks about the restart, disconnects.
    virtual QCoro::Task<> setModbusIntSettings(ModbusIntSnapshot model) = 0;
    virtual std::optional<DropDownItems> getBaudRatesList() = 0;
    virtual std::optional<DropDownItems> getStopBitsList() = 0;
    virtual std::optional<DropDownItems> getParitiesList() = 0;
    virtual std::optional<DropDownItems> getWordOrdersList() = 0;
};

class ModbusIntVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit ModbusIntVm001(std::shared_ptr<ModbusIntService001> service);

    ModbusIntModel001 &model() { return m_model; }
    const DropDownItems &baudRateList() const { return m_baudRateList; }
    const DropDownItems &stopBitsList() const { return m_stopBitsList; }
    const DropDownItems &parityList() const { return m_parityList; }
    const DropDownItems &wordOrderList() const { return m_wordOrderList; }

    QCoro::Task<> init();
    QCoro::Task<> setModbusSettings();
    bool isSaving() const { return m_saving; }

    // What each drop-down offers and shows: a value none of the options carries shows as
    // "Unknown value (n)" and stays in the model, so "Set" writes it back unchanged.
    HeldChoice baudRateChoice() const { return heldChoice(m_baudRateList, m_model.iBaudRateIdx); }
    HeldChoice stopBitsChoice() const { return heldChoice(m_stopBitsList, m_model.iStopBitsIdx); }
    HeldChoice parityChoice() const { return heldChoice(m_parityList, m_model.iParityIdx); }
    HeldChoice wordOrderChoice() const { return heldChoice(m_wordOrderList, m_model.iWordOrderIdx); }
    std::optional<DropDownItem> selectedBaudRate() const { return baudRateChoice().shown; }
    std::optional<DropDownItem> selectedStopBit() const { return stopBitsChoice().shown; }
    std::optional<DropDownItem> selectedParity() const { return parityChoice().shown; }
    std::optional<DropDownItem> selectedWordOrder() const { return wordOrderChoice().shown; }
    bool isModbusIdDirty() const;
    bool isBaudRateDirty() const;
    bool isStopBitsDirty() const;
    bool isParityDirty() const;
    bool isWordOrderDirty() const;

private:
    std::shared_ptr<ModbusIntService001> m_service;
    ModbusIntModel001 m_model;
    DropDownItems m_baudRateList, m_stopBitsList, m_parityList, m_wordOrderList;
    std::optional<ModbusIntSnapshot> m_snapshot;
    bool m_saving = false;
};

// The view: "ID", "Baud Rate", "Stop Bits", "Parity", "Word Order" and "Set"; one row above
// 950 px of window width, two rows from 500, one column below.
class ModbusIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit ModbusIntView001(std::shared_ptr<ModbusIntService001> service, QWidget *parent = nullptr);
    ModbusIntVm001 *viewModel() const;

private:
    std::shared_ptr<ModbusIntService001> m_service;
    ViewModelBuilder<ModbusIntVm001> *m_binding;
};
