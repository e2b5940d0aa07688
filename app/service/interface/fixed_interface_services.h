#pragma once

#include "pages/config_interface/controls/ethernet_int_001.h"
#include "pages/config_interface/controls/fieldbus_int_001.h"

// The services of the Ethernet, M-Bus and Profibus controls. The sensors' maps hold no
// registers for these settings, so the services work without the sensor: they deliver
// fixed example values (the controls say so) and their saves send nothing.

class EthernetIntServiceImpl001 : public EthernetIntService001 {
public:
    static constexpr const char *macAddress = "02-4B-45-4C-56-10";

    QCoro::Task<QString> get(Value value) override;
    QCoro::Task<> set(Value, QString) override { co_return; }
    bool readsSensor() const override { return false; }
};

class MbusIntServiceImpl001 : public MbusIntService001 {
public:
    QCoro::Task<MbusIntSettings> getMbusSettings() override;
    QCoro::Task<> setMbusSettings(MbusIntSettings) override { co_return; }
    QCoro::Task<QList<ValUnit>> getMbusValues() override;
    QCoro::Task<> setMbusValues(QList<std::pair<int, int>>) override { co_return; }
    std::optional<DropDownItems> getMediumList() override;
    std::optional<DropDownItems> getBaudRatesList() override;
    bool readsSensor() const override { return false; }
};

class ProfibusIntServiceImpl001 : public ProfibusIntService001 {
public:
    QCoro::Task<std::optional<int>> getProfibusSettings() override;
    QCoro::Task<> setProfibusSettings(std::optional<int>) override { co_return; }
    QCoro::Task<QList<ValUnit>> getProfiValues() override;
    QCoro::Task<> setProfiValues(QList<std::pair<int, int>>) override { co_return; }
    bool readsSensor() const override { return false; }
};
