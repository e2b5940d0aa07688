#pragma once

#include "rq_interface/rq_interface.h"

#include <QDateTime>

// The device interface behind the connection type "simulation": no input or output,
// fixed or random answers, every write accepted and forgotten (byte writes and secure
// register writes excepted: they fail, as the register tool must show). It lets the whole
// application run without a sensor. Every operation completes at once. Tests
// derive their interface doubles from it.
class RqSim : public RqInterface {
public:
    RqSim();
    ~RqSim() override;

    QString linkName() const override { return QStringLiteral("the simulator"); }

    QCoro::Task<> init() override;
    QCoro::Task<bool> connect(bool assumeAbcd) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> getConnectionStatus() override;

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override;
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override;

    QCoro::Task<std::optional<std::uint32_t>> getU32(int address) override;
    QCoro::Task<std::optional<double>> getFloat(int address) override;
    QCoro::Task<> setU32(int address, std::uint32_t value) override;
    QCoro::Task<> setFloat(int address, double value) override;
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) override;
    QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) override;
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) override;

    QCoro::Task<> forceWordOrder(bool force) override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override;
    QCoro::Task<QString> getRTCount() override;

    QCoro::Task<> setGatewayMode(int mode) override;
    QCoro::Task<> setFactoryMode() override;
    QCoro::Task<> quitFactoryMode() override;
    QCoro::Task<> setFactoryDefaults() override;
    QCoro::Task<> resetDevice() override;
    QCoro::Task<> resetDeviceToBoot() override;

    QCoro::Task<> connectBtldrSerial(bool enter, int baudRate, QString wordOrder) override;
    QCoro::Task<> erasePrgMem(int command) override;
    QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) override;
    QCoro::Task<> setFlashPage(int page) override;
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override;
    QCoro::Task<> cmdFlashPage(int command) override;
    QCoro::Task<> eraseExtFlash(std::uint32_t address, int pageCount) override;
    QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) override;

    QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) override;
    QCoro::Task<QByteArray> modbusFileRead(int handle, std::uint32_t offset, int length) override;
    QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) override;
    QCoro::Task<> modbusFileClose(int handle) override;
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) override;
    QCoro::Task<bool> sendFile(QString fileName, QByteArray data) override;
    QCoro::Task<> sensorUpdateCancel() override;

    QCoro::Task<std::optional<Rs485Setting>> getRs485() override;
    QCoro::Task<> setRs485(Rs485Setting setting) override;
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override;
    QCoro::Task<> setMbTcpTimeout(int seconds) override;

    QCoro::Task<std::optional<mA4_20>> get4_20mASettings() override;
    QCoro::Task<> set4_20mASettings(mA4_20 settings) override;
    QCoro::Task<std::optional<SRelaisSettings>> getRelaisSettings() override;
    QCoro::Task<> setRelaisSettings(SRelaisSettings settings) override;
    QCoro::Task<std::optional<displaySetting>> getDisplaySet() override;
    QCoro::Task<> setDisplaySet(displaySetting settings) override;
    QCoro::Task<std::optional<std::uint32_t>> getErrorcode() override;

    // The answer of getPara for a parameter id and data type at the given local time.
    static std::optional<ParaValue> simulatedValue(const QString &sId, const QString &sDatatype, const QDateTime &now);
    // The same local date and time five years on; a day the target year lacks
    // (29 February) runs over into the following month (1 March).
    static QDateTime fiveYearsLater(const QDateTime &localTime);

    // The code signature the simulator reports: the RQ310/330 V2, an RQ-family type.
    static constexpr std::uint32_t simulatedCodeSignature = 11111114;

private:
    bool m_connected = false;
};
