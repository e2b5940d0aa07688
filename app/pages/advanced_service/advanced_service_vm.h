#pragma once

#include "pages/advanced_service/cal_points_text.h"
#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/drop_down_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QTimer;

// The advanced service menu: a service record of one gas edited in memory (gas list, the
// calibration points, the calibration conditions and the gas parameters). Nothing is read
// from or written to the sensor, and nothing is stored: its save buttons only change this
// table, and say so. Every setter notifies, also without a change.

struct GasAdv {
    int iNr = 0;
    QString sName;
};

struct CalConditions {
    double refPressure = 0, refTemperature = 0, diameter = 0, pressure = 0, temperature = 0;
    int numberOfPoints = 0;
    double pcbTemperature = 0, endRange = 0;
    QString methodVersion;
};

struct GasParameters {
    double heatCapacity = 0, density = 0, nusselt = 0, factor = 0, offset = 0, heatRating = 0;
};

class AdvancedServiceVm : public ControlVm {
    Q_OBJECT
public:
    AdvancedServiceVm();

    QCoro::Task<> init();
    bool isInitialised() const { return m_initialised; }

    // Gases keep the number they were made with; the selections are gas numbers.
    const QList<GasAdv> &gases() const { return m_gases; }
    int gasIndex() const { return m_gasIndex; }
    int gasCopyIndex() const { return m_gasCpIndex; }
    void setGasIndex(std::optional<int> number);
    void setGasCopyIndex(int number);
    // Deletes the selected gas; the selection moves to the gas now at its place (the last
    // one when it was the last). Nothing without a selected gas.
    void deleteGas();
    // Appends "<name>_copy" under a number no gas has.
    void copyGas();
    QString gasName() const { return m_gasName; }
    void setGasName(const QString &name);

    const DropDownItems &typeList() const { return m_types; }
    const DropDownItems &unitList() const { return m_units; }
    DropDownItem selectedType() const;
    DropDownItem selectedUnit() const;
    void onValueChanged(const DropDownItem &type);
    void setSelectedUnit(const DropDownItem &unit);
    const DropDownItems &mediumTypes() const { return m_media; }
    std::optional<DropDownItem> selectedMedium() const { return m_medium; }
    void setSelectedMedium(const DropDownItem &medium);
    // "<type> [<unit>]", as the point calibration labels the reference value.
    QString refValueLabel() const;

    const QList<CalPoint> &calPoints() const { return m_points; }
    std::optional<int> selectedCalPoint() const { return m_selectedPoint; }
    void selectCalPoint(int row);
    void addCalPointUnderSelected();
    void deleteSelectedCalPoint();
    // Edits in place, without a notification (the field shows what was typed).
    void setPointRef(int row, double value);
    void setPointRaw(int row, double value);
    // From the point calibration dialog: stores and notifies, so the table follows.
    void updatePoint(int row, std::optional<double> ref, std::optional<double> raw);
    // From the point calibration dialog: its calibration time changed; notifies.
    void calibrationTimeChanged() { notify(); }

    CalConditions &calConditions() { return m_conditions; }
    GasParameters &gasParameters() { return m_parameters; }
    double sensorSpecificValue1() const { return m_specific1; }
    double sensorSpecificValue2() const { return m_specific2; }
    void setSensorSpecificValue1(double value);
    double pwr() const { return m_pwr; }

    // The table as clipboard text, and a pasted one: empty on success, else the failure's
    // text (the table then stays as it was).
    QString tableText() const { return calPointsToText(m_points); }
    QString pasteTableText(const QString &text);
    // The buttons: "Copy Table", "Paste Table" through the system clipboard; their notice.
    QString copyTableToClipboard();
    QString pasteTable();

    // "Save ..." only redraws: the notice says that nothing went to the sensor.
    QString save();
    // Writes "Updating sensor with <n> points..." to the console; nothing is sent.
    QString updateSensor();

private:
    void updateUnitsForType(qint64 type, bool notifyAfter);
    void updateCalPointNumbers();

    bool m_initialised = false;
    QList<GasAdv> m_gases;
    int m_gasIndex = 0;
    int m_gasCpIndex = 0;
    QString m_gasName = QStringLiteral("VeryLongGasName");
    double m_specific1 = 0, m_specific2 = 0, m_pwr = 0;
    DropDownItems m_types, m_units, m_media;
    std::optional<DropDownItem> m_type, m_unit, m_medium;
    QList<CalPoint> m_points;
    std::optional<int> m_selectedPoint;
    CalConditions m_conditions;
    GasParameters m_parameters;
};

enum class CalibResult { init, ok, nok };

// The point calibration of one row: a timed run (progress +5 every 300 ms, 20 ticks) with
// no device access. The run's timer belongs to this view model and stops with it; a new
// run restarts the one timer, so a Cancel followed by Start never runs two.
class CalibratePointVm : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 300;

    CalibratePointVm(AdvancedServiceVm &menu, int row, QObject *parent = nullptr);
    ~CalibratePointVm() override;

    QCoro::Task<> init();
    void dispose();
    bool isDisposed() const { return m_disposed; }

    int row() const { return m_row; }
    std::optional<CalPoint> point() const;
    int calibrationTime() const { return m_time; }
    bool isRunning() const { return m_running; }
    int progress() const { return m_progress; }
    QString status() const { return m_status; }
    CalibResult result() const { return m_result; }
    QString sRefValueLabel() const;
    QTimer *timer() const { return m_timer; }

    void startCalibration();
    void cancelCalibration();
    // One tick of the run's timer.
    void tick();
    void updateRawValue(double value);
    void updateRefValue(double value);
    void updateTimeout(int seconds);

signals:
    void changed();

private:
    void notify();

    QPointer<AdvancedServiceVm> m_menu;
    int m_row;
    int m_time = 20;
    bool m_running = false;
    int m_progress = 0;
    QString m_status;
    CalibResult m_result = CalibResult::init;
    QTimer *m_timer;
    bool m_disposed = false;
};
