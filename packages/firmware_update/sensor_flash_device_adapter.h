#pragma once

#include "firmware_update/firmware_updater.h"
#include "sensor_config/parameter_config.h"
#include "sensor_interface/sensor_interface.h"

#include <optional>

// The FlashDevice of an update: forwards each operation to the sensor interface
// that was current when the update started. Arguments pass through unchanged.
class _SensorFlashDeviceAdapter : public FlashDevice {
public:
    // versionParameter: the definition of "IdSwVersion", none when the loaded
    // parameter definitions have none (the version then cannot be read).
    _SensorFlashDeviceAdapter(SensorInterfacePtr sensor, std::optional<Parameter> versionParameter);

    const SensorInterfacePtr &sensor() const { return m_sensor; }

    QCoro::Task<> setFactoryMode() override;
    QCoro::Task<> quitFactoryMode() override;
    QCoro::Task<> resetDeviceToBoot() override;
    QCoro::Task<> connectBtldrSerial(bool enable, int baudRate, QString wordOrder) override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignature() override;
    QCoro::Task<std::optional<std::uint32_t>> getSoftwareVersion() override;
    QCoro::Task<bool> getConnectionStatus() override;
    QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) override;
    QCoro::Task<> erasePrgMem(int pageCount) override;
    QCoro::Task<> setFlashPage(int page) override;
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override;
    QCoro::Task<> cmdFlashPage(int page) override;
    QCoro::Task<> eraseExtFlash(std::uint32_t address, int blockCount) override;
    QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) override;
    QCoro::Task<> setGatewayMode(int mode) override;
    QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) override;
    QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) override;
    QCoro::Task<> modbusFileClose(int handle) override;
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) override;
    QCoro::Task<bool> startBluetoothUpdate(QString fileName, QByteArray data) override;

private:
    // Connects (with the word order read from the sensor) when the link reports not connected.
    QCoro::Task<> ensureConnected();

    SensorInterfacePtr m_sensor;
    std::optional<Parameter> m_versionParameter;
};
