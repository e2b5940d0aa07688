// Over the Bluetooth gateway (the real plug-in with the simulated gateway library) the
// norm-curve transfer is refused before anything reaches the sensor.

#include "norm_curve/fac_normcurve_writer_service001.h"

#include "../../common_bluetooth/tests/gateway_fixture.h"
#include "normcurve_samples.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"

#include <QTemporaryDir>

namespace {

// Checks that on a Bluetooth gateway connection the norm-curve writer service refuses write, read
// and restart, each with one failed progress report, and that nothing reaches the simulated
// sensor. SetUp connects through the gateway fixture, points the factory's CommonBluetooth creator
// at that connection and selects the sensor so the communication service takes it as current.
// TearDown restores the previous creator before disconnecting, then runs the base teardown.
class NormcurveGatewayTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        bt = connected();
        // The saved creator is put back in TearDown so later tests build their own interfaces.
        previous = CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth,
                                                    [this](const InterfaceRequest &) { return bt; });
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth,
                                   std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac)), {}, false);
    }
    void TearDown() override
    {
        CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth, previous);
        if (bt)
            runTask(bt->disconnect());
        bt.reset();
        GatewayTest::TearDown();
    }

    std::shared_ptr<CommonBluetooth> bt;
    InterfaceCreator previous;
    CommunicationService communication;
    QTemporaryDir dir;
};

TEST_F(NormcurveGatewayTest, WriteReadAndRestartAreRefusedWithoutTraffic)
{
    ASSERT_EQ(communication.currentInterface(), bt);
    const FacNormcurveWriterService001 service(communication);
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", normcurve_samples::image());
    const UpdateProgress refusal{0, "Normcurve transfer is supported only via Modbus connection.", false,
                                 UpdateState::nok, {}, {}};
    QList<UpdateProgress> reports;
    const ProgressCallback record = [&reports](const UpdateProgress &p) { reports.append(p); };
    RecordedLog log;

    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, record)));
    EXPECT_FALSE(runTask(service.readNormcurveFromSensor(record)).has_value());
    EXPECT_FALSE(runTask(service.restartSensor(record)));
    // Each call gives exactly the refusal and no progress before it, so three equal reports are
    // all there is.
    EXPECT_EQ(reports, QList<UpdateProgress>(3, refusal));
    EXPECT_TRUE(log.contains("Normcurve read requested via CommonBluetooth (bluetooth=true)"));

    const std::string mac = kGatewayMac;
    // The simulator's state shows that no factory mode, restart or file upload reached the sensor.
    EXPECT_FALSE(sim().sensorFactoryMode(mac));
    EXPECT_EQ(sim().sensorRestarts(mac), 0);
    EXPECT_FALSE(sim().receivedFile(mac, "normcurve").has_value());
}

} // namespace
