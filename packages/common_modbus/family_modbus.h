#pragma once

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "modbus_client/modbus_client.h"
#include "qr_utils/errors.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// What the family interfaces over Modbus (ThModbus, RqModbus) have in common: they
// hold the connection parameters and the register map of the identified sensor
// type, build an inner CommonModbus on init (own client) or initWithExistingClient
// (the open client of the first connection), and pass the operations of
// SensorInterface on to it.
//
// Every operation before init / initWithExistingClient raises StateError
// "<class> is not initialized", except isConnected and isTimeoutDetected (false)
// and disconnect (nothing to close). The inner object and its client are taken
// into each forwarding coroutine, so a replaced interface may be dropped while
// one of its operations still runs.
//
// Interface is the abstract family interface (ThInterface or RqInterface).
template<typename Interface>
class FamilyModbus : public Interface {
public:
    FamilyModbus(ConnectionParamsPtr params, QString definitionPath, bool useServiceAdapter)
        : m_params(std::move(params)), m_definitionPath(std::move(definitionPath)), m_useServiceAdapter(useServiceAdapter)
    {
    }

    const ConnectionParamsPtr &params() const { return m_params; }
    const QString &definitionPath() const { return m_definitionPath; }
    bool useServiceAdapter() const { return m_useServiceAdapter; }
    // The inner object and the client it uses; null before init.
    const std::shared_ptr<CommonModbus> &commonModbus() const { return m_cm; }
    const std::shared_ptr<ModbusClient> &modbusClient() const { return m_client; }

    // --- Set-up

    // A new inner CommonModbus on a new client for the parameters, with the
    // register map of the sensor type (the caller connects afterwards).
    // Exception "ModbusConfig can not be loaded!" when the map cannot be loaded.
    QCoro::Task<> init() override
    {
        auto cm = std::make_shared<CommonModbus>(m_definitionPath, m_params, m_useServiceAdapter);
        std::shared_ptr<ModbusClient> client = CommonModbus::initModbusClient(m_params);
        m_cm = cm;
        m_client = client;
        co_await cm->setModbusClient(std::move(client));
        if (!co_await cm->loadModbusConfig())
            throw Exception(QStringLiteral("ModbusConfig can not be loaded!"));
    }

    // Works on an already open client: a new inner CommonModbus adopts it and loads
    // the register map; nothing is reconnected. Same error as init.
    QCoro::Task<> initWithExistingClient(std::shared_ptr<ModbusClient> client)
    {
        auto cm = std::make_shared<CommonModbus>(m_definitionPath, m_params, m_useServiceAdapter);
        m_cm = cm;
        m_client = client;
        co_await cm->setModbusClient(std::move(client));
        if (!co_await cm->loadModbusConfig())
            throw Exception(QStringLiteral("ModbusConfig can not be loaded!"));
    }

    // The hand-over from the plain CommonModbus of the first connection: its open
    // client is shared from here on (it closes when the last owner lets go).
    // False when `previous` is no plain CommonModbus or has no open client.
    QCoro::Task<bool> takeClientFrom(std::shared_ptr<SensorInterface> previous) override
    {
        const auto self = this->shared_from_this();
        const auto plain = std::dynamic_pointer_cast<CommonModbus>(previous);
        if (!plain)
            co_return false;
        std::shared_ptr<ModbusClient> client = plain->modbusClient();
        if (!client || !client->isConnected())
            co_return false;
        co_await initWithExistingClient(std::move(client));
        co_return true;
    }

    // Whole-file transfers exist only over the gateway (sendFile fails, the rest is
    // ignored: SensorInterface's defaults); over Modbus files go in chunks with
    // modbusFileWrite.
    QString linkName() const override { return QStringLiteral("Modbus"); }

    // Whether the inner object's requests have kept timing out for more than 2 s.
    bool isTimeoutDetected() const override { return m_cm && m_cm->IsTimeoutDetected(); }

    // --- Connection

    QCoro::Task<bool> connect(bool assumeAbcd) override { return forward<&CommonModbus::connect>(assumeAbcd); }
    // The inner object's reason: its own failed connect, else what the shared client saw.
    QString connectError() const override { return m_cm ? m_cm->connectError() : QString(); }
    QCoro::Task<bool> isConnected() override
    {
        auto cm = m_cm;
        if (!cm)
            co_return false;
        co_return co_await cm->isConnected();
    }
    QCoro::Task<bool> getConnectionStatus() override { return forward<&CommonModbus::getConnectionStatus>(); }

    // --- Parameters and registers

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        return forward<&CommonModbus::getPara>(std::move(para));
    }
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override
    {
        return forward<&CommonModbus::setPara>(std::move(para), std::move(value));
    }
    QCoro::Task<std::optional<std::uint32_t>> getU32(int address) override
    {
        return forward<&CommonModbus::getU32>(address);
    }
    QCoro::Task<std::optional<double>> getFloat(int address) override
    {
        return forward<&CommonModbus::getFloat>(address);
    }
    QCoro::Task<> setU32(int address, std::uint32_t value) override
    {
        return forward<&CommonModbus::setU32>(address, value);
    }
    QCoro::Task<> setFloat(int address, double value) override
    {
        return forward<&CommonModbus::setFloat>(address, value);
    }
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) override
    {
        return forward<&CommonModbus::getBytes>(std::move(reg));
    }
    // StateError "setBytes(<address>) failed: <code>" when the sensor refuses.
    QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) override
    {
        return forward<&CommonModbus::writeBytes>(std::move(reg), std::move(bytes));
    }
    // With the inner object's default response time-out.
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) override
    {
        using Write = QCoro::Task<> (CommonModbus::*)(int, std::uint32_t); // not the overload with a time-out
        return forward<static_cast<Write>(&CommonModbus::writeSecureRegister)>(address, value);
    }

    // --- Word order, identity and run time

    // true: the sensor lays out its values as ABCD; false: its own order again.
    QCoro::Task<> forceWordOrder(bool force) override { return forward<&CommonModbus::forceWordOrder>(force); }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override
    {
        return forward<&CommonModbus::getCodeSignatureApp>();
    }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override
    {
        return forward<&CommonModbus::getCodeSignatureSensorModule>();
    }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override
    {
        return forward<&CommonModbus::getCodeSignatureBtldr>();
    }
    QCoro::Task<QString> getRTCount() override { return forward<&CommonModbus::getRTCount>(); }

    // --- Modes and device commands

    QCoro::Task<> setGatewayMode(int mode) override { return forward<&CommonModbus::setGatewayMode>(mode); }
    QCoro::Task<> setFactoryMode() override { return forward<&CommonModbus::setFactoryMode>(); }
    QCoro::Task<> quitFactoryMode() override { return forward<&CommonModbus::quitFactoryMode>(); }
    QCoro::Task<> setFactoryDefaults() override { return forward<&CommonModbus::setFactoryDefaults>(); }
    QCoro::Task<> resetDevice() override { return forward<&CommonModbus::resetDevice>(); }
    QCoro::Task<> resetDeviceToBoot() override { return forward<&CommonModbus::resetDeviceToBoot>(); }

    // --- Flash programming

    QCoro::Task<> connectBtldrSerial(bool enter, int baudRate, QString wordOrder) override
    {
        return forward<&CommonModbus::connectBtldrSerial>(enter, baudRate, std::move(wordOrder));
    }
    QCoro::Task<> erasePrgMem(int command) override { return forward<&CommonModbus::erasePrgMem>(command); }
    QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) override
    {
        return forward<&CommonModbus::erasePages>(startPage, pageSize, pageCount);
    }
    QCoro::Task<> setFlashPage(int page) override { return forward<&CommonModbus::setFlashPage>(page); }
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override
    {
        return forward<&CommonModbus::writeFlashPageData>(std::move(words));
    }
    QCoro::Task<> cmdFlashPage(int command) override { return forward<&CommonModbus::cmdFlashPage>(command); }
    // The external flash is erased one page per request: every updater erases
    // page by page, so the count is not passed on.
    QCoro::Task<> eraseExtFlash(std::uint32_t address, int pageCount) override
    {
        Q_UNUSED(pageCount);
        auto cm = requireCm();
        co_await cm->eraseExtFlash(address, 1);
    }
    QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) override
    {
        return forward<&CommonModbus::writeExtFlash>(address, std::move(words));
    }

    // --- Files

    QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) override
    {
        return forward<&CommonModbus::modbusFileOpen>(std::move(fileName), std::move(mode));
    }
    QCoro::Task<QByteArray> modbusFileRead(int handle, std::uint32_t offset, int length) override
    {
        return forward<&CommonModbus::modbusFileRead>(handle, offset, length);
    }
    QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) override
    {
        return forward<&CommonModbus::modbusFileWrite>(handle, offset, std::move(data));
    }
    QCoro::Task<> modbusFileClose(int handle) override { return forward<&CommonModbus::modbusFileClose>(handle); }
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) override
    {
        return forward<&CommonModbus::modbusFileReadStatus>(handle);
    }
    // --- Interface settings of the sensor

    QCoro::Task<std::optional<Rs485Setting>> getRs485() override { return forward<&CommonModbus::getRs485>(); }
    QCoro::Task<> setRs485(Rs485Setting setting) override { return forward<&CommonModbus::setRs485>(setting); }
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override { return forward<&CommonModbus::getMbTcpTimeout>(); }
    QCoro::Task<> setMbTcpTimeout(int seconds) override { return forward<&CommonModbus::setMbTcpTimeout>(seconds); }

protected:
    // The class name for messages ("ThModbus", "RqModbus").
    virtual QString interfaceName() const = 0;

    std::shared_ptr<CommonModbus> requireCm() const
    {
        if (!m_cm)
            throw StateError(QStringLiteral("%1 is not initialized").arg(interfaceName()));
        return m_cm;
    }

    // The one forwarder: calls `Method` of the inner object with `args` in a coroutine that
    // holds the inner object (and so its client) until the call has ended. Before init the
    // task fails with StateError "<class> is not initialized".
    template<auto Method, typename... Args>
    auto forward(Args... args) const
    {
        using Task = decltype((std::declval<CommonModbus &>().*Method)(std::move(args)...));
        return forwardCall<Task>(m_cm, interfaceName(), Method, std::move(args)...);
    }

private:
    template<typename Task, typename M, typename... Args>
    static Task forwardCall(std::shared_ptr<CommonModbus> cm, QString name, M method, Args... args)
    {
        if (!cm)
            throw StateError(QStringLiteral("%1 is not initialized").arg(name));
        co_return co_await ((*cm).*method)(std::move(args)...);
    }

    ConnectionParamsPtr m_params;
    QString m_definitionPath;
    bool m_useServiceAdapter;
    std::shared_ptr<CommonModbus> m_cm;
    std::shared_ptr<ModbusClient> m_client;
};
