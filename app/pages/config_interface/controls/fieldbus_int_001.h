/*
 * Declares the M-Bus and Profibus controls in layers. A model holds the optional settings and a
 * bus value table, a service interface reads and writes them asynchronously, a view model moves
 * data between the two, and a view widget binds the view model to its body. Every setting is
 * optional, so a value not yet read stays empty rather than taking a default. Both models start
 * their table from defaultValUnits, and the view models' table-editing methods forward straight to
 * BusValueList.
 */
#pragma once

#include "pages/config_interface/controls/bus_values.h"
#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"
#include "qr_widgets/helpers/observable_bool.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The M-Bus and Profibus controls: the bus interface's settings in an "Interface" section and
// the bus value table in a "Values" section.

// --- M-Bus -------------------------------------------------------------------------------------------

class MbusIntModel001 : public ControlModel {
    Q_OBJECT
public:
    // The value table starts from defaultValUnits.
    MbusIntModel001() : busValues(defaultValUnits()) {}

    // An empty optional means the value has not been read; the M-Bus body shows it as a blank
    // field or, for the checkbox, unchecked.
    std::optional<int> iPrimAddr;
    std::optional<QString> sMbusId;
    std::optional<QString> sManufacturer;
    std::optional<int> iBaudrateIdx;
    std::optional<int> iMediumIdx;
    std::optional<bool> xUnitAsString;
    BusValueList busValues;

    void setPrimAddr(std::optional<int> v) { assign(iPrimAddr, v); }
    void setMbusId(std::optional<QString> v) { assign(sMbusId, v); }
    void setManufacturer(std::optional<QString> v) { assign(sManufacturer, v); }
    void setBaudrateIdx(std::optional<int> v) { assign(iBaudrateIdx, v); }
    void setMediumIdx(std::optional<int> v) { assign(iMediumIdx, v); }
    void setUnitAsString(std::optional<bool> v) { assign(xUnitAsString, v); }
};

// The settings passed to and from the service in one piece, with the same fields as the model's
// settings.
struct MbusIntSettings {
    std::optional<int> iPrimAddr;
    std::optional<QString> sMbusId, sManufacturer;
    std::optional<int> iBaudrateIdx, iMediumIdx;
    std::optional<bool> xUnitAsString;
};

class MbusIntService001 {
public:
    virtual ~MbusIntService001() = default;
    virtual QCoro::Task<MbusIntSettings> getMbusSettings() = 0;
    virtual QCoro::Task<> setMbusSettings(MbusIntSettings settings) = 0;
    virtual QCoro::Task<QList<ValUnit>> getMbusValues() = 0;
    virtual QCoro::Task<> setMbusValues(QList<std::pair<int, int>> rows) = 0; // (value, unit) per row
    // These two lists come back at once rather than being awaited. The view model treats an empty
    // optional as an empty list.
    virtual std::optional<DropDownItems> getMediumList() = 0;
    virtual std::optional<DropDownItems> getBaudRatesList() = 0;
    // False for a service that shows example values and sends nothing.
    virtual bool readsSensor() const = 0;
};

class MbusIntVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit MbusIntVm001(std::shared_ptr<MbusIntService001> service);
    MbusIntModel001 &model() { return m_model; }
    bool readsSensor() const { return m_service->readsSensor(); }
    const DropDownItems &baudRateList() const { return m_baudRateList; }
    const DropDownItems &mediumList() const { return m_mediumList; }

    QCoro::Task<> init();
    QCoro::Task<> getMbusSettings();
    QCoro::Task<> setMbusSettings();
    // What the drop-downs offer and show: a value none of the options carries shows as
    // "Unknown value (n)".
    HeldChoice baudRateChoice() const { return heldChoice(m_baudRateList, m_model.iBaudrateIdx); }
    HeldChoice mediumChoice() const { return heldChoice(m_mediumList, m_model.iMediumIdx); }
    // The item a drop-down shows for the current index, taken from the held choice.
    std::optional<DropDownItem> selectedBaudRate() const { return baudRateChoice().shown; }
    std::optional<DropDownItem> selectedMedium() const { return mediumChoice().shown; }

    QCoro::Task<> getMbusValues();
    // The table edits go straight to BusValueList. Each one reaches the body through the table's
    // change notification, which the constructor forwards.
    void insertMbusValue() { m_model.busValues.insert(); }
    void deleteMbusValue(int row) { m_model.busValues.remove(row); }
    void updateMBusValIdx() { m_model.busValues.renumber(); }
    void clearMbusValues() { m_model.busValues.clear(); }
    void updateValueSelection(int row, const DropDownItem &item) { m_model.busValues.chooseValue(row, item); }
    void updateUnitSelection(int row, const DropDownItem &item) { m_model.busValues.chooseUnit(row, item); }
    QCoro::Task<> setMbusValues();

private:
    std::shared_ptr<MbusIntService001> m_service;
    MbusIntModel001 m_model;
    DropDownItems m_baudRateList, m_mediumList;
};

class MbusIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit MbusIntView001(std::shared_ptr<MbusIntService001> service, QWidget *parent = nullptr);
    MbusIntVm001 *viewModel() const { return m_binding->viewModel(); }

private:
    std::shared_ptr<MbusIntService001> m_service;
    ViewModelBuilder<MbusIntVm001> *m_binding;
};

// --- Profibus ----------------------------------------------------------------------------------------

class ProfibusIntModel001 : public ControlModel {
    Q_OBJECT
public:
    // Besides its value table, which also starts from defaultValUnits, the Profibus model holds
    // only the station address.
    ProfibusIntModel001() : busValues(defaultValUnits()) {}
    std::optional<int> iStationAddress;
    BusValueList busValues;
    void setStationAddress(std::optional<int> v) { assign(iStationAddress, v); }
};

class ProfibusIntService001 {
public:
    virtual ~ProfibusIntService001() = default;
    virtual QCoro::Task<std::optional<int>> getProfibusSettings() = 0; // the station address
    virtual QCoro::Task<> setProfibusSettings(std::optional<int> stationAddress) = 0;
    virtual QCoro::Task<QList<ValUnit>> getProfiValues() = 0;
    // Takes one pair of option values (value, unit) per row, as built by busValueChoices.
    virtual QCoro::Task<> setProfiValues(QList<std::pair<int, int>> rows) = 0;
    virtual bool readsSensor() const = 0;
};

class ProfibusIntVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit ProfibusIntVm001(std::shared_ptr<ProfibusIntService001> service);
    ProfibusIntModel001 &model() { return m_model; }
    bool readsSensor() const { return m_service->readsSensor(); }

    QCoro::Task<> init();
    QCoro::Task<> getProfibusSettings();
    QCoro::Task<> setProfibusSettings();

    QCoro::Task<> getProfiValues();
    // As for M-Bus, these forward to the table.
    void insertProfiValue() { m_model.busValues.insert(); }
    void deleteProfiValue(int row) { m_model.busValues.remove(row); }
    void updateProfiValIdx() { m_model.busValues.renumber(); }
    void clearProfiValues() { m_model.busValues.clear(); }
    void updateValueSelection(int row, const DropDownItem &item) { m_model.busValues.chooseValue(row, item); }
    void updateUnitSelection(int row, const DropDownItem &item) { m_model.busValues.chooseUnit(row, item); }
    QCoro::Task<> setProfiValues();

private:
    std::shared_ptr<ProfibusIntService001> m_service;
    ProfibusIntModel001 m_model;
};

class ProfibusIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit ProfibusIntView001(std::shared_ptr<ProfibusIntService001> service, QWidget *parent = nullptr);
    ProfibusIntVm001 *viewModel() const { return m_binding->viewModel(); }

private:
    std::shared_ptr<ProfibusIntService001> m_service;
    ViewModelBuilder<ProfibusIntVm001> *m_binding;
};

// The rows as (value, unit) option values, what the saves take.
QList<std::pair<int, int>> busValueChoices(const BusValueList &rows);
