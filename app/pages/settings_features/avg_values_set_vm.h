#pragma once

#include "pages/settings_features/polling_feature_vm.h"

#include <cmath>
#include <limits>
#include <optional>

// The average values of the Settings tab: polls the minimum, maximum and average display
// values of flow, velocity, consumption, gas temperature and (with the pressure option
// board, bit 0x20 of "IdOptionboard") system pressure once a second; sets the averaging
// time ("IdAvTime", in minutes, within the definition's limits) and clears the averages
// or the minimum/maximum memories.
class AvgValuesSetVm : public PollingFeatureVm {
    Q_OBJECT
public:
    static constexpr qint64 pressureBoardBit = 0x20;
    static constexpr std::chrono::milliseconds writePause{1000};

    enum Quantity { flow, velocity, consumption, temperature, pressure, quantityCount };
    struct Row {
        double min = std::numeric_limits<double>::quiet_NaN();
        double max = std::numeric_limits<double>::quiet_NaN();
        double avg = std::numeric_limits<double>::quiet_NaN();
        QString unit;
    };

    explicit AvgValuesSetVm(CommunicationService &comserv, QObject *parent = nullptr);
    ~AvgValuesSetVm() override;

    const Row &row(Quantity quantity) const { return m_rows[quantity]; }
    bool hasPressure() const { return m_pressure; }
    int avgTimespan() const { return m_timespan; }
    // The time span the sensor reported after loading or the last "Set"; none before.
    std::optional<int> savedTimespan() const { return m_saved; }
    bool isTimespanDirty() const { return m_saved && *m_saved != m_timespan; }
    void setAvgTimespan(int minutes);
    // The definition's limits of "IdAvTime" (1-1440 in the shipped ones).
    std::pair<int, int> timespanRange() const { return m_range; }

    QCoro::Task<> init();
    QCoro::Task<> writeAvgTimespan();
    QCoro::Task<> clearAv();
    QCoro::Task<> clearMinMax();

signals:
    void timespanChanged();

protected:
    void onStart() override;
    QCoro::Task<> poll(SensorInterfacePtr iface) override;

private:
    QCoro::Task<> writeReset(QString id, QString failureLog);

    Row m_rows[quantityCount];
    bool m_pressure = false;
    int m_timespan = 0;
    std::optional<int> m_saved;
    std::pair<int, int> m_range{1, 1440};
};
