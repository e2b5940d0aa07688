#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

class CommunicationService;

// The offsets and factors of the Expert tab: flow offset and factor, temperature, pressure
// and dew-point offsets, filter time, heat rating, filter type and pressure type, each saved
// with its own "✓". Offsets can be entered in another unit than the sensor's; they are
// converted as differences (1.8 °F is 1 °C) before they are written.
//
// A value whose read failed (NaN) is never written, nor an offset whose sensor unit could
// not be read (it would go out unconverted), nor a value outside the definition's limits.
// What could not be read at loading is unknown, never a stand-in: an option (filter type,
// pressure type) is shown as not read and kept from saving until the user chooses one;
// an offset whose unit could not be read has no unit of entry (the number is in a unit
// nobody knows) and is kept from saving until the user chooses one. A value none of the
// options carries is shown as "Unknown value (n)" and kept as it is: an option is written
// back unchanged, an offset is entered in the sensor's unit, which cannot be converted.

class ParamExpModel001 : public ControlModel {
    Q_OBJECT
public:
    double dFlowOffset = 0, dFlowFactor = 0, dTempOffset = 0, dPressOffset = 0, dDewPointOffset = 0;
    double dFilterTime = 0, dHeatRating = 0;
    qint64 iFilterTypeIdx = 0, iPressTypeIdx = 0;

    // A NaN differs from every value, itself included.
    void setReal(double ParamExpModel001::*field, double value)
    {
        double &stored = this->*field;
        if (stored == value)
            return;
        stored = value;
        emit changed();
    }
    void setInt(qint64 ParamExpModel001::*field, qint64 value) { assign(this->*field, value); }
};

class ParamExpVm001 : public ControlVm {
    Q_OBJECT
public:
    // The nine settings, in the order of their tiles.
    enum class Setting { flowOffset, flowFactor, tempOffset, pressOffset, dewPointOffset, filterTime, heatRating,
                         filterType, pressType };
    static constexpr int settingCount = 9;

    struct Snapshot {
        double values[settingCount] = {};
        std::optional<qint64> units[4]; // flow, temperature, pressure, humidity
    };

    explicit ParamExpVm001(CommunicationService &comserv);

    ParamExpModel001 &model() { return m_model; }
    const ParamExpModel001 &model() const { return m_model; }

    QCoro::Task<> init();
    bool isLoaded() const { return m_loaded; }

    // The parameter, caption and unit list of a setting; the offsets' units.
    static QString parameterId(Setting setting);
    static const char *caption(Setting setting);
    // Whether the tile is shown: the parameter is defined, and for the four conditional
    // settings its rule held when the control was loaded.
    bool isShown(Setting setting) const { return m_shown[int(setting)]; }
    bool isDirty(Setting setting) const;
    double value(Setting setting) const;
    void setValue(Setting setting, double value);

    // Unit of entry of an offset (flow, temperature, pressure; humidity is fixed). The units
    // offered start with the sensor's own when it is none of the options.
    bool hasUnit(Setting setting) const;
    const DropDownItems &units(Setting setting) const;
    std::optional<DropDownItem> selectedUnit(Setting setting) const;
    // Stores and always notifies; the number is not converted (it is then in the new unit).
    void selectUnit(Setting setting, const DropDownItem &unit);

    // The unit of an offset could not be read at loading (and none was chosen since).
    bool isUnitNotRead(Setting setting) const;
    // The option of the filter or pressure type could not be read (and none was chosen since).
    bool isNotRead(Setting setting) const { return m_notRead[int(setting)]; }

    const DropDownItems &filterTypeList() const { return m_filterTypes; }
    const DropDownItems &pressTypeList() const { return m_pressTypes; }
    // What the filter or pressure type offers and shows: "(not read)" for an option that
    // could not be read, "Unknown value (n)" for a value none of the options carries.
    HeldChoice optionChoice(Setting setting) const;
    // None while not read.
    std::optional<DropDownItem> selectedFilterType() const;
    std::optional<DropDownItem> selectedPressType() const;

    // Saves one setting ("✓"); a refusal or failure is the control's save error.
    QCoro::Task<> save(Setting setting);

private:
    static int unitSlot(Setting setting);
    static QString unitParameterId(Setting setting);
    QCoro::Task<bool> isParameterVisible(QString id);
    Snapshot takeSnapshot() const;

    CommunicationService &m_comserv;
    ParamExpModel001 m_model;
    DropDownItems m_unitLists[4];
    std::optional<DropDownItem> m_selectedUnits[4];
    DropDownItems m_filterTypes, m_pressTypes;
    bool m_shown[settingCount] = {true, true, true, true, true, true, true, true, true};
    bool m_notRead[settingCount] = {};
    bool m_loaded = false;
    std::optional<Snapshot> m_snapshot;
};

// The tiles in the shared value grid (one to three columns by width).
class ParamExpView001 : public QWidget {
    Q_OBJECT
public:
    explicit ParamExpView001(CommunicationService &comserv, QWidget *parent = nullptr);
    ParamExpVm001 *viewModel() const;

private:
    CommunicationService &m_comserv;
    ViewModelBuilder<ParamExpVm001> *m_binding;
};
