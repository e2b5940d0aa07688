#pragma once

#include "pages/config_output/controls/alarm_out_001.h"
#include "pages/config_output/controls/ana_out_config_001.h"
#include "pages/config_output/controls/ana_out_test_001.h"

#include "sensor_interface/register_blocks.h"

#include <optional>

class CommunicationService;

// The services of the output controls over the current interface of the communication
// service. The relay and analog blocks need an interface of the RQ family; a read that
// gives nothing is a failure, never a stand-in that a save could write back.

// The relay's option lists: the pulse quantity units and the 26 alarm units, each as
// (label of the unit id, unit number) in unit-number order.
DropDownItems getPulsUnitOptions();
DropDownItems getAlarmUnitOptions();

// The configuration of an analog block as read: one channel per channel the sensor
// reports (at most two), autoscale where the manual-range number is 0.
AnaOutConfigValues anaOutConfigFromRecord(const mA4_20 &record);

class AlarmOutServiceImpl001 : public AlarmOutService001 {
public:
    explicit AlarmOutServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    std::optional<DropDownItems> getRelaisModes() override;
    std::optional<DropDownItems> getPulseUnitsList() override;
    std::optional<DropDownItems> getPulsePolList() override;
    std::optional<DropDownItems> getAlarmUnitsList() override;
    std::optional<DropDownItems> getAlarmLimList() override;
    void forgetRead() override { m_cache.reset(); }
    QCoro::Task<std::optional<int>> getRelaisMode() override;
    QCoro::Task<std::optional<int>> getPulseUnit() override;
    QCoro::Task<std::optional<int>> getPulsePol() override;
    QCoro::Task<std::optional<int>> getAlarmUnit() override;
    QCoro::Task<std::optional<int>> getAlarmLim() override;
    QCoro::Task<double> getPulseValue() override;
    QCoro::Task<double> getAlarmValue() override;
    QCoro::Task<double> getAlarmHystValue() override;
    // The block as read with the eight fields of `values`: a field left as read goes back
    // as read, a NaN included.
    QCoro::Task<> setRelaisSettings(AlarmOutSnapshot values) override;

private:
    QCoro::Task<SRelaisSettings> cached();
    // One field of the (cached) relay block.
    template<typename T, typename M>
    QCoro::Task<T> field(M SRelaisSettings::*member);

    CommunicationService &m_comserv;
    std::optional<SRelaisSettings> m_cache;
};

class AnaOutConfigServiceImpl001 : public AnaOutConfigService001 {
public:
    explicit AnaOutConfigServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    std::optional<DropDownItems> getValueTypesList() override;
    std::optional<DropDownItems> getAnaOutErrList() override;
    std::optional<DropDownItems> getValueUnitsList(int valueType) override;
    QCoro::Task<std::optional<DropDownItem>> getAnaOutErr(DropDownItems items) override;
    QCoro::Task<AnaOutConfigValues> getAnaOutputSettings() override;
    QCoro::Task<> setAnaOutputSettings(AnaOutConfigValues values) override;

private:
    CommunicationService &m_comserv;
};

class AnaOutTestServiceImpl001 : public AnaOutTestService001 {
public:
    explicit AnaOutTestServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    QCoro::Task<double> getTest4_20mAValue() override;
    // The limits of the parameter "Id4_20mA_I".
    AnaOutTestLimits getTestCurrentLimits() override;
    QCoro::Task<> setTest4_20maValue(double milliampere) override;
    QCoro::Task<> endTest() override;
    bool isTestRunning() const { return m_inFactoryMode; }

private:
    CommunicationService &m_comserv;
    // A send entered factory mode and nothing has left it since.
    bool m_inFactoryMode = false;
};
