/*
 * Sets up a connected gateway interface and the service over it. SetUp installs the fake wake lock
 * and connects. It then makes the communication factory return that same interface for Bluetooth
 * requests, so selectSensor uses it, and builds the service with a catalogue of fixed answers.
 * TearDown undoes these steps in reverse order, destroying the service first.
 */
#pragma once

// The update service on a real gateway interface: the gateway plug-in loaded through the
// plug-in host with the simulated gateway library behind it, connected; the sensor's
// loader is a Bootloader04 and the screen-wake lock a fake one.

#include "../../common_bluetooth/tests/gateway_fixture.h"
#include "firmware_update/sensor_update_service.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"

#include <QTemporaryDir>

class GatewayUpdateFixture : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        auto lock = std::make_unique<FakeScreenWakeLock>();
        wake = lock.get();
        ScreenWakeLock::setInstance(std::move(lock));
        bt = connected();
        // setCreator returns the creator it replaces; TearDown puts it back.
        previous = CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth,
                                                    [this](const InterfaceRequest &) { return bt; });
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth,
                                   std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac)), {}, false);
        loader = std::make_shared<BtldrDescription>();
        loader->type = BtldrTypeEnum::Bootloader04;
        UpdateCatalog catalog;
        // The lambda returns the shared `loader`, so a test can change its type between starts.
        catalog.bootloader = [this]() { return loader; };
        catalog.sensorName = []() { return QStringLiteral("RQ310_330"); };
        catalog.parameter = [](QString) { return std::nullopt; };
        // flashDevice is left empty, so the updaters write through the service's adapter over the
        // real interface.
        service = std::make_unique<SensorUpdateServiceImpl001>(communication, sensor, catalog);
    }
    void TearDown() override
    {
        service.reset();
        CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth, previous);
        // Disconnects only when a connection was made.
        if (bt)
            runTask(bt->disconnect());
        bt.reset();
        ScreenWakeLock::setInstance(nullptr);
        GatewayTest::TearDown();
    }

    FakeScreenWakeLock *wake = nullptr;
    std::shared_ptr<CommonBluetooth> bt;
    InterfaceCreator previous;
    CommunicationService communication;
    QrSensor sensor;
    std::shared_ptr<BtldrDescription> loader;
    std::unique_ptr<SensorUpdateServiceImpl001> service;
    QTemporaryDir dir;
};
