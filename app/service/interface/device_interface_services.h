#pragma once

#include "pages/config_interface/controls/display_int_001.h"
#include "pages/config_interface/controls/modbus_int_001.h"
#include "pages/config_interface/controls/modbus_tcp_int_001.h"

#include "sensor_interface/register_blocks.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CommunicationService;

// The services of the interface controls that reach the sensor, over the current interface
// of the communication service. A read that gives nothing is "not read" (an error, or none),
// never a stand-in value that a save could write back.

// The display block of an RQ-family interface.
class DisplayIntServiceImpl001 : public DisplayIntService001 {
public:
    explicit DisplayIntServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    QCoro::Task<DisplayIntValues> getDisplaySettings() override;
    // Brightness truncated to a whole number.
    QCoro::Task<> setDisplaySettings(DisplayIntValues values) override;

private:
    CommunicationService &m_comserv;
};

// The RS-485 block. Saving ends the connection: after the write it asks about the restart
// (over `context`, while that is shown), restarts on "Yes", tells that the connection
// restarts, disconnects and calls `switchToConnectPage`.
class ModbusIntServiceImpl001 : public ModbusIntService001 {
public:
    ModbusIntServiceImpl001(CommunicationService &comserv, QWidget *context, std::function<void()> switchToConnectPage)
        : m_comserv(comserv), m_context(context), m_switchToConnectPage(std::move(switchToConnectPage))
    {
    }
    QCoro::Task<std::unique_ptr<ModbusIntModel001>> getModbusIntSettings() override;
    QCoro::Task<> setModbusIntSettings(ModbusIntSnapshot model) override;
    std::optional<DropDownItems> getBaudRatesList() override;
    std::optional<DropDownItems> getStopBitsList() override;
    std::optional<DropDownItems> getParitiesList() override;
    std::optional<DropDownItems> getWordOrdersList() override;

    static QString restartQuestion();

private:
    bool contextShown() const;

    CommunicationService &m_comserv;
    QPointer<QWidget> m_context;
    std::function<void()> m_switchToConnectPage;
    // The block as last read: its sixth word (not shown) is written back unchanged.
    std::optional<Rs485Setting> m_read;
};

// Unit id, port and word order as parameters, the time-out as its block.
class ModbusTcpIntServiceImpl001 : public ModbusTcpIntService001 {
public:
    explicit ModbusTcpIntServiceImpl001(CommunicationService &comserv) : m_comserv(comserv) {}
    QCoro::Task<std::optional<int>> getUid() override;
    QCoro::Task<std::optional<int>> getPort() override;
    QCoro::Task<std::optional<ParaValue>> getWordOrder() override;
    QCoro::Task<std::optional<int>> getTimeout() override;
    std::optional<DropDownItems> getWordOrdersList() override;
    QCoro::Task<> setUid(int uid) override;
    QCoro::Task<> setPort(int port) override;
    // Only a word order the parameter lists (it decides the next TCP connect's order).
    QCoro::Task<> setWordOrder(int order) override;
    QCoro::Task<> setTimeout(int seconds) override;

private:
    CommunicationService &m_comserv;
};
