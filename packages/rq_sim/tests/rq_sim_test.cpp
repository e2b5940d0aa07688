/*
 * Checks RqSim by its answers alone. Known parameter ids get fixed values, and every other id gets
 * a random or current-time value chosen by its data type. Parameter writes succeed without effect,
 * while byte and secure-register writes are rejected. A connect/disconnect cycle leaves log
 * entries, and identity, file and register-block replies are constant. Two helpers build a
 * Parameter and read it through getPara, so each test only names an id and a data type; the date
 * rules use the static simulatedValue with a given time so they stay repeatable.
 */
#include "rq_sim/rq_sim.h"

#include "qr_utils/errors.h"
#include "sensor_config/parameter_config.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <variant>

namespace {

// Only sId and sDatatype are set, so the simulator must answer from these two fields alone.
Parameter para(const QString &sId, const QString &sDatatype)
{
    Parameter p;
    p.sId = sId;
    p.sDatatype = sDatatype;
    return p;
}

// Drives the getPara coroutine through runTask; the data type defaults to "uint32" for reads that
// only care about the id.
std::optional<ParaValue> read(RqSim &sim, const QString &sId, const QString &sDatatype = QStringLiteral("uint32"))
{
    return runTask(sim.getPara(para(sId, sDatatype)));
}

} // namespace

TEST(RqSim, FixedAnswersKeepTheirKind)
{
    auto sim = std::make_shared<RqSim>();
    struct Row {
        const char *id;
        ParaValue expected;
    };
    // The data type passed is deliberately one that would otherwise give a random
    // answer: a fixed id wins over its data type.
    const Row rows[] = {
        {"IdProdcode", qint64(112233)},     {"IdPartnr", qint64(6951234)},    {"IdSwVersion", qint64(262160)},
        {"IdSerial", qint64(12345678)},     {"IdHwVersion", qint64(65541)},   {"IdUnitConsumption", qint64(24)},
        {"IdUnitFlow", qint64(14)},         {"IdUnitLength", qint64(69)},     {"IdUnitPress", qint64(37)},
        {"IdUnitTemp", qint64(1)},          {"IdUnitVelocity", qint64(10)},   {"IdUnitHumidity", qint64(3)},
        {"IdPipeDiameter", 53.1},           {"IdRefTemp", 0.0},               {"IdRefPress", 1013.25},
        {"IdSysPress", 5000.0},             {"IdOptionboard", qint64(32)},    {"IdRuntime", qint64(111111)},
        {"IdLocation", QStringLiteral("Simulation")},                         {"IdZerPntSet", qint64(0)},
        {"IdZerPnt", 2.34},                 {"IdStatus", qint64(0)},          {"IdGasIdx0", QStringLiteral("Air")},
        {"IdGasIdx1", QString()},           {"IdGasIdx7", QString()},         {"IdGasIdx14", QString()},
        {"IdCalibrGasIdx", qint64(0)},      {"IdGasSubType", qint64(5)},      {"IdAnalogSettings", qint64(2)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        // Every row asks for "float", so a fixed id that fell through to the data-type rule would
        // come back as a random double and fail both checks below.
        const auto value = read(*sim, QString::fromLatin1(row.id), QStringLiteral("float"));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->index(), row.expected.index()); // integer stays integer, real stays real
        // Comparing the variants also compares the alternative, so qint64 0 and 0.0 differ:
        // IdRefTemp must come back as 0.0 and IdZerPntSet as qint64 0.
        EXPECT_EQ(*value, row.expected);
    }
}

TEST(RqSim, OtherIdsAreAnsweredByDataType)
{
    auto sim = std::make_shared<RqSim>();
    // Past the fourteen gas slots and any unknown id the data type decides.
    EXPECT_EQ(read(*sim, QStringLiteral("IdGasIdx15"), QStringLiteral("string")), ParaValue(QStringLiteral("Default")));
    // The text-like types string, bool and enum all get the same placeholder text, whatever the
    // id.
    EXPECT_EQ(read(*sim, QStringLiteral("IdSomething"), QStringLiteral("bool")), ParaValue(QStringLiteral("Default")));
    EXPECT_EQ(read(*sim, QStringLiteral("IdSomething"), QStringLiteral("enum")), ParaValue(QStringLiteral("Default")));

    for (const char *type : {"double", "float"}) {
        QSet<double> seen;
        for (int i = 0; i < 200; ++i) {
            // All 200 draws per real type must lie in [1.0, 200.0), and more than 150 of them must
            // be distinct, so a constant or a narrow set of values fails.
            const auto value = paraReal(read(*sim, QStringLiteral("IdFlow"), QString::fromLatin1(type)));
            ASSERT_TRUE(value.has_value());
            // A second read checks that the stored alternative is double, not just something
            // paraReal can turn into a real.
            ASSERT_TRUE(std::holds_alternative<double>(*read(*sim, QStringLiteral("IdFlow"), QString::fromLatin1(type))));
            EXPECT_GE(*value, 1.0);
            EXPECT_LT(*value, 200.0);
            seen.insert(*value);
        }
        EXPECT_GT(seen.size(), 150) << type; // a fresh draw every time
    }
    for (const char *type : {"uint16", "uint32", "int16", "int32"}) {
        QSet<qint64> seen;
        for (int i = 0; i < 200; ++i) {
            // Every integer type shares one range, 0 to 998876 inclusive, regardless of the width
            // its name suggests; again more than 150 of 200 draws must differ.
            const auto value = paraInt(read(*sim, QStringLiteral("IdCounter"), QString::fromLatin1(type)));
            ASSERT_TRUE(value.has_value()) << type;
            EXPECT_GE(*value, 0);
            EXPECT_LE(*value, 998876);
            seen.insert(*value);
        }
        EXPECT_GT(seen.size(), 150) << type;
    }

    // A datetime for an id without a fixed answer is the current time in seconds, so it must fall
    // between the clock readings taken before and after the call.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto stamp = paraInt(read(*sim, QStringLiteral("IdLastService"), QStringLiteral("datetime")));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, QDateTime::currentSecsSinceEpoch());
}

TEST(RqSim, DatesAreSecondsSince1970)
{
    const QDateTime now(QDate(2024, 2, 29), QTime(9, 30, 15), Qt::LocalTime);
    // simulatedValue takes the current time as an argument, so the expectations are built from
    // that same time instead of the real clock; IdCaldate returns it unchanged as seconds since
    // the epoch.
    EXPECT_EQ(RqSim::simulatedValue(QStringLiteral("IdCaldate"), QStringLiteral("datetime"), now),
              ParaValue(now.toSecsSinceEpoch()));
    // The production timestamp is fixed and does not depend on the time passed in.
    EXPECT_EQ(RqSim::simulatedValue(QStringLiteral("IdProddate"), QStringLiteral("datetime"), now),
              ParaValue(QDateTime(QDate(2022, 10, 15), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch()));
    // 29 February five years on does not exist: it runs over into 1 March.
    EXPECT_EQ(RqSim::simulatedValue(QStringLiteral("IdNextCalDate"), QStringLiteral("datetime"), now),
              ParaValue(QDateTime(QDate(2029, 3, 1), QTime(9, 30, 15), Qt::LocalTime).toSecsSinceEpoch()));
    // A year-end date keeps its day and time of day when moved five years on.
    EXPECT_EQ(RqSim::fiveYearsLater(QDateTime(QDate(2023, 12, 31), QTime(23, 59), Qt::LocalTime)),
              QDateTime(QDate(2028, 12, 31), QTime(23, 59), Qt::LocalTime));
}

TEST(RqSim, WritesAreAcceptedAndForgotten)
{
    auto sim = std::make_shared<RqSim>();
    const Parameter serial = para(QStringLiteral("IdSerial"), QStringLiteral("uint32"));
    // setPara reports success, yet the next read returns the fixed serial again, so nothing
    // written is stored.
    EXPECT_TRUE(runTask(sim->setPara(serial, ParaValue(qint64(42)))));
    EXPECT_EQ(runTask(sim->getPara(serial)), ParaValue(qint64(12345678)));
}

TEST(RqSim, ByteAndSecureRegisterWritesFail)
{
    auto sim = std::make_shared<RqSim>();
    // Returns the message of the UnsupportedError the task throws, or a marker text when it throws
    // nothing, so a missing throw shows up as a string mismatch; any other exception escapes the
    // lambda and fails the test.
    const auto messageOf = [](QCoro::Task<> task) {
        try {
            runTask(std::move(task));
        } catch (const UnsupportedError &e) {
            return e.message();
        }
        return QStringLiteral("no UnsupportedError");
    };
    ModbusRegisterConfig reg;
    reg.address = 3000;
    reg.len = 2;
    EXPECT_EQ(messageOf(sim->writeBytes(reg, QByteArray(4, '\x01'))),
              QStringLiteral("Byte writes are not supported by RqSim."));
    EXPECT_EQ(messageOf(sim->writeSecureRegister(3000, 1)),
              QStringLiteral("Secure register writes are not supported by RqSim."));
}

TEST(RqSim, ConnectionLifeCycle)
{
    RecordedLog log;
    auto sim = std::make_shared<RqSim>();
    // After init the simulator is still disconnected; only connect makes isConnected true, and
    // disconnect resets it.
    runTask(sim->init());
    EXPECT_FALSE(runTask(sim->isConnected()));
    EXPECT_TRUE(runTask(sim->connect(false)));
    EXPECT_TRUE(runTask(sim->isConnected()));
    EXPECT_TRUE(runTask(sim->getConnectionStatus()));
    runTask(sim->quitFactoryMode());
    runTask(sim->disconnect());
    EXPECT_FALSE(runTask(sim->isConnected()));
    // Each step must have left an entry containing its name in the log captured by log.
    EXPECT_TRUE(log.contains(QStringLiteral("Connect")));
    EXPECT_TRUE(log.contains(QStringLiteral("quitFactoryMode")));
    EXPECT_TRUE(log.contains(QStringLiteral("disconnect")));
}

TEST(RqSim, IdentityAndRegisters)
{
    auto sim = std::make_shared<RqSim>();
    EXPECT_EQ(runTask(sim->getCodeSignatureApp()), 11111114u);
    EXPECT_EQ(runTask(sim->getCodeSignatureBtldr()), 11111114u);
    EXPECT_EQ(runTask(sim->getCodeSignatureSensorModule()), 33333336u);
    // getU32 gives 10 for both addresses tried here, the first and 1018 alike.
    EXPECT_EQ(runTask(sim->getU32(0)), 10u);
    EXPECT_EQ(runTask(sim->getU32(1018)), 10u);
    // The run-time count comes as formatted text, not a number.
    EXPECT_EQ(runTask(sim->getRTCount()), QStringLiteral("100d 4h 22m 3s"));
    EXPECT_EQ(runTask(sim->getErrorcode()), 0u);
}

TEST(RqSim, FileAnswers)
{
    auto sim = std::make_shared<RqSim>();
    EXPECT_EQ(runTask(sim->modbusFileOpen(QStringLiteral("/norm.bin"), QStringLiteral("write"))), 1);
    // Reads return as many zero bytes as asked for, and writes report the full length given.
    EXPECT_EQ(runTask(sim->modbusFileRead(1, 0, 232)), QByteArray(232, '\0'));
    EXPECT_EQ(runTask(sim->modbusFileWrite(1, 232, QByteArray(17, 'x'))), 17);
    runTask(sim->modbusFileClose(1));
    // The size comes under the key the Modbus answer uses, so a size check works here too.
    const FileStatusMap status = runTask(sim->modbusFileReadStatus(1));
    // value() with -1 as fallback makes a missing key show as -1 instead of 0.
    EXPECT_EQ(status.value(QStringLiteral("size"), -1), 1024);
    EXPECT_EQ(status.value(QStringLiteral("position"), -1), 512);
    EXPECT_FALSE(status.contains(QStringLiteral("fileSize")));
}

TEST(RqSim, RegisterBlocks)
{
    auto sim = std::make_shared<RqSim>();
    // The braced expected values list the fields in declaration order; the extra parentheses keep
    // their commas out of the macro arguments.
    EXPECT_EQ(runTask(sim->getRs485()), (Rs485Setting{1, 4, 0, 2, 1, 0xABCD}));
    EXPECT_EQ(runTask(sim->getDisplaySet()), (displaySetting{50, true, true, 11, false}));

    const auto analog = runTask(sim->get4_20mASettings());
    ASSERT_TRUE(analog.has_value());
    // The expected block is built from the constructor argument plus the two channel settings, and
    // the comparison goes through mA4_20's operator== over the whole value.
    mA4_20 expected(2);
    expected.channel1 = S4_20mA{1, 14, 0, 0.0, 500.0};
    expected.channel2 = S4_20mA{3, 1, 0, -20.0, 100.0};
    EXPECT_EQ(*analog, expected);
}
