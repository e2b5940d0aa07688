// The parameter groups against the pymodbus fake sensor over Modbus TCP and RTU, in both
// word orders: what a save puts into the sensor's registers, byte by byte, what reads
// back, and the requests the sensor saw (read order of a group, no guarded write).

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"

#include "rq_modbus/rq_modbus.h"

#include <tuple>

class SettingsPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 2024 0")), QStringLiteral("ok"));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
    }

    QList<Request> requests() { return peerRequests(*peer); }
    std::shared_ptr<DynamicParamViewModel> load(const QString &group,
                                                std::optional<ParamDefinitions> definitions = std::nullopt)
    {
        return runTask(loadGroupData(settingsGroup(group), &comserv, definitions)).viewModel;
    }
    bool isCdab() const { return QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB"); }

    CommunicationService comserv;
};

TEST_P(SettingsPeerTest, AGroupIsReadInOrderAndSavedValuesAreInTheStoreAndReadBack)
{
    auto vm = load(QStringLiteral("Parameter"));
    // Rule, disable rule, unit, value per entry; the fixed units are not read.
    EXPECT_EQ(requests(), QList<Request>({{3, 2012}, {3, 2014}, {3, 2024}, {3, 2024}, {3, 2036}, {3, 34}, {3, 2025}}));

    // A float: four bytes in the connection's word order.
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    const int refPress = vm->indexOf(QStringLiteral("IdRefPress"));
    vm->setEnteredNumber(refPress, 1013.25);
    ASSERT_TRUE(runTask(vm->updateParam(refPress)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 2012 4")),
              isCdab() ? QStringLiteral("5000447d") : QStringLiteral("447d5000"));
    // An enumeration: one register, written alone.
    const int filter = vm->indexOf(QStringLiteral("IdFilterType"));
    vm->setChosenOption(filter, 3);
    ASSERT_TRUE(runTask(vm->updateParam(filter)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 2024 2")), QStringLiteral("0003"));
    const QList<Request> written = requests();
    EXPECT_EQ(written, QList<Request>({{16, 2012}, {6, 2024}})); // nothing else, no guarded write

    // A text: 16 registers, blank-padded, UTF-8.
    auto general = load(QStringLiteral("General"));
    const int location = general->indexOf(QStringLiteral("IdLocation"));
    general->setEnteredText(location, QStringLiteral("Halle Süd"));
    ASSERT_TRUE(runTask(general->updateParam(location)));
    const QByteArray expected = QStringLiteral("Halle Süd").toUtf8().leftJustified(32, ' ');
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 60 32")), QString::fromLatin1(expected.toHex()));

    // Everything reads back unchanged.
    vm = load(QStringLiteral("Parameter"));
    EXPECT_EQ(paraReal(vm->param(vm->indexOf(QStringLiteral("IdRefPress"))).value), 1013.25);
    EXPECT_EQ(paraInt(vm->param(vm->indexOf(QStringLiteral("IdFilterType"))).value), 3);
    general = load(QStringLiteral("General"));
    EXPECT_EQ(paraText(general->param(general->indexOf(QStringLiteral("IdLocation"))).value), QStringLiteral("Halle Süd"));
}

// A uint32 (no shipped Settings group has one): the next calibration date register
// made a writable uint32 in a fixture definition.
TEST_P(SettingsPeerTest, AUint32IsWrittenInTheWordOrderAndReadsBack)
{
    ParamDefinitions fixture = ParamDefinitions::current();
    auto para = std::make_shared<ParaConfig>(*fixture.para);
    for (Parameter &p : para->parameters) {
        if (p.sId == QLatin1String("IdNextCalDate")) {
            p.sDatatype = QStringLiteral("uint32");
            p.sAccess = QStringLiteral("rw");
        }
    }
    fixture.para = para;
    Config group;
    group.params = QList<ConfigPara>{ConfigPara{QStringLiteral("Next"), QStringLiteral("IdNextCalDate"), {}, {}, {}}};
    auto vm = runTask(loadGroupData(group, &comserv, fixture)).viewModel;
    vm->setEnteredNumber(0, 0x12345678);
    ASSERT_TRUE(runTask(vm->updateParam(0)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 32 4")),
              isCdab() ? QStringLiteral("56781234") : QStringLiteral("12345678"));
    vm = runTask(loadGroupData(group, &comserv, fixture)).viewModel;
    EXPECT_EQ(paraInt(vm->param(0).value), 0x12345678);
}

// A disable rule whose register fails: the entry is read-only and says why.
TEST_P(SettingsPeerTest, AFailingRuleRegisterMakesTheEntryReadOnly)
{
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2024 1")), QStringLiteral("ok"));
    auto vm = load(QStringLiteral("Parameter"));
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
    const ParamModel &lpRc = vm->param(vm->indexOf(QStringLiteral("IdLpRc")));
    EXPECT_FALSE(lpRc.enabled);
    EXPECT_FALSE(lpRc.disabledReason.text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, SettingsPeerTest, linksAndWordOrders(), peerParamName);

// The TH310 and the main unit: a value saved on their Settings tab is in the sensor's store
// in the connection's word order, and reads back.
struct FamilyCase {
    const char *profile;
    const char *signature;
    DeviceFamilyEnum family;
    const char *registerMap;
    const char *group;
    const char *realId; // a real, saved as 1234 in the sensor's unit
    int realAddress;
    const char *enumId; // an enumeration, saved as `enumValue`
    int enumAddress;
    int enumValue;
};

class SettingsFamilyPeerTest : public ::testing::TestWithParam<std::tuple<Link, const char *, FamilyCase>> {
protected:
    void SetUp() override
    {
        const auto &[link, order, sensor] = GetParam();
        ASSERT_TRUE(loadSensorType(QLatin1String(sensor.signature), dir));
        ASSERT_NO_FATAL_FAILURE(startSharedPeer(peer, QString::fromLatin1(order), QLatin1String(sensor.profile)));
        connectToPeer(comserv, *peer, link, sensor.family, QLatin1String(sensor.registerMap));
    }
    void TearDown() override
    {
        if (comserv.currentInterface())
            runTask(comserv.disconnect());
        CommonModbus::setSerialPortFactory({});
    }

    std::shared_ptr<DynamicParamViewModel> load()
    {
        return runTask(loadGroupData(settingsGroup(QLatin1String(std::get<2>(GetParam()).group)), &comserv))
            .viewModel;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSensorPeer> peer;
    CommunicationService comserv;
};

TEST_P(SettingsFamilyPeerTest, ASavedValueIsInTheStoreAndReadsBack)
{
    const FamilyCase &sensor = std::get<2>(GetParam());
    const bool cdab = QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB");
    auto vm = load();
    ASSERT_TRUE(vm);
    const int real = vm->indexOf(QLatin1String(sensor.realId));
    const int choice = vm->indexOf(QLatin1String(sensor.enumId));
    ASSERT_GE(real, 0);
    ASSERT_GE(choice, 0);
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));

    vm->setEnteredNumber(real, 1234.0); // 0x449A4000
    ASSERT_TRUE(runTask(vm->updateParam(real)));
    vm->setChosenOption(choice, sensor.enumValue);
    ASSERT_TRUE(runTask(vm->updateParam(choice)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes %1 4").arg(sensor.realAddress)),
              cdab ? QStringLiteral("4000449a") : QStringLiteral("449a4000"));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes %1 2").arg(sensor.enumAddress)),
              QStringLiteral("%1").arg(sensor.enumValue, 4, 16, QLatin1Char('0')));
    // The two writes alone (a real with a unit reads the sensor's unit first), no guarded write.
    QList<Request> writes = peerRequests(*peer);
    writes.removeIf([](const Request &r) { return r.fc == 3; });
    EXPECT_EQ(writes, QList<Request>({{16, sensor.realAddress}, {6, sensor.enumAddress}}));

    vm = load();
    EXPECT_EQ(paraReal(vm->param(vm->indexOf(QLatin1String(sensor.realId))).value), 1234.0);
    EXPECT_EQ(paraInt(vm->param(vm->indexOf(QLatin1String(sensor.enumId))).value), sensor.enumValue);
}

INSTANTIATE_TEST_SUITE_P(
    Families, SettingsFamilyPeerTest,
    ::testing::Combine(::testing::Values(Link::tcp, Link::rtu), ::testing::Values("ABCD", "CDAB"),
                       ::testing::Values(FamilyCase{"TH310", "1900552533", DeviceFamilyEnum::TH,
                                                    "assets/data/interfacedef/TH3xx_modbus.json", "System Pressure",
                                                    "IdSysPress", 2016, "IdPressTypRelAbs", 2025, 0},
                                         FamilyCase{"MainUnit", "33333333", DeviceFamilyEnum::RQ,
                                                    "assets/data/interfacedef/RQ3xx_modbus.json", "Parameter",
                                                    "IdRefPress", 2012, "IdFilterType", 2024, 2})),
    [](const auto &info) {
        return std::string(std::get<2>(info.param).profile) + linkName(std::get<0>(info.param)) +
               std::get<1>(info.param);
    });
