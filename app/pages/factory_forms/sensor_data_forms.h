#pragma once

#include "pages/factory_forms/form_kit.h"

class ObservableBool;

// The pressure-sensor data and the delta-pressure lifetime values of the model ZKT310:
// rows of values shown as tables in wide windows and as one box per row in narrow ones.

// The rows of a model's list as the list's own objects, so an edit of a row is an edit of
// the model (the lists never change their length).
template<typename Row>
QList<Row *> rowsOf(QList<Row> &rows)
{
    QList<Row *> pointers;
    for (Row &row : rows)
        pointers << &row;
    return pointers;
}

// One coefficient row: its name and C0..C3 (C0, C1 for line pressure).
struct CoefficientRow {
    QString name;
    QList<double> coefficients;
};
using TemperatureCoefItem = CoefficientRow;
using PressureCoefItem = CoefficientRow;
using LinePressureItem = CoefficientRow;

struct Zkt310SpecificDataModel {
    QList<TemperatureCoefItem> temperatureCoefficients;
    QList<PressureCoefItem> pressureCoefficients;
    QList<LinePressureItem> lineCoefficients;
    qint64 serialNumber = 0;
    double electricSupply = 0.0; // mA

    // Rows "a" to "d" of four coefficients each, one line row "a" of two, all 0.0.
    Zkt310SpecificDataModel();
};

class FacSpecificSensorDataVm001 : public FormVm {
    Q_OBJECT
public:
    const Zkt310SpecificDataModel &model() const { return m_model; }
    // The model's own rows, in order.
    QList<CoefficientRow *> temperatureCoefficients() { return rowsOf(m_model.temperatureCoefficients); }
    QList<CoefficientRow *> pressureCoefficients() { return rowsOf(m_model.pressureCoefficients); }
    QList<CoefficientRow *> linePressureCoefficients() { return rowsOf(m_model.lineCoefficients); }

    void dfElectricSupply(double v) { store(m_model.electricSupply, v); }
    void serialNumber(qint64 v) { store(m_model.serialNumber, v); }
    // Stores one coefficient of a row and notifies.
    void setCoefficient(CoefficientRow *row, int index, double value);

    // "loadSpecificSensorData called"
    void loadSpecificSensorData();
    // "setSpecificSensorData called"
    void setSpecificSensorData();

private:
    Zkt310SpecificDataModel m_model;
};

// "Pressure Sensor": the serial number, the electric supply, three coefficient sections
// (tables from a window width of 801 px) and "Load", "Set".
class FacSpecificSensorDataView001 : public FactoryForm<FacSpecificSensorDataVm001> {
public:
    static constexpr int wideFrom = 801;
    explicit FacSpecificSensorDataView001(QWidget *parent = nullptr);
};

// One row of the lifetime values: its runtime text, minimum and maximum in mbar.
struct LifeTimeDataItemDP {
    QString runtime;
    double min = 0.0;
    double max = 0.0;
};

struct ZKT310LifeTimeDataModel {
    QList<LifeTimeDataItemDP> dPLifeTimeDataLong = QList<LifeTimeDataItemDP>(1);
    // The zero-point rows ZP0 to ZP9.
    QList<LifeTimeDataItemDP> dPLifeTimeDataZP = QList<LifeTimeDataItemDP>(10);
};

class FacDeltaPressLifetimeValuesVm001 : public FormVm {
    Q_OBJECT
public:
    QList<LifeTimeDataItemDP *> longTimeData() { return rowsOf(m_model.dPLifeTimeDataLong); }
    QList<LifeTimeDataItemDP *> zpData() { return rowsOf(m_model.dPLifeTimeDataZP); }
    // A row edit: stores into the row and notifies.
    template<typename T>
    void edit(T &field, const T &value)
    {
        store(field, value);
    }
    // Only redraws the form: nothing is cleared, here or on the sensor.
    void clearLifeTimeData() { notify(); }

private:
    ZKT310LifeTimeDataModel m_model;
};

// "dp MinMax [mbar]": the sections "Long Time Data" and "LifeTime Data ZP" (tables from a
// window width of 700 px) and "Clear".
class FacDeltaPressLifetimeValuesView001 : public FactoryForm<FacDeltaPressLifetimeValuesVm001> {
public:
    static constexpr int wideFrom = 700;
    explicit FacDeltaPressLifetimeValuesView001(QWidget *parent = nullptr);
};
