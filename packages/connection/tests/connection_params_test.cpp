/*
 * Checks the ConnectionParams kinds: which of endian, modbusId and macAdr each kind answers and
 * which it refuses with UnimplementedError, that only the RTU kind returns the unit id it was
 * given, that a word order changed after construction is read at call time, and the fixed names
 * and indexes of the enums.
 */
#include "connection/connection_params.h"
#include "qr_utils/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Which of the three properties a kind answers, and the refusal text of the others.
QString refusalOf(const std::function<void()> &read)
{
    // A read that returns normally yields the sentinel "<answered>", so answered and refused
    // properties compare in one EXPECT_EQ; an exception of any other type is not caught here and
    // fails the test.
    try {
        read();
    } catch (const UnimplementedError &e) {
        return e.message();
    }
    return QStringLiteral("<answered>");
}

} // namespace

TEST(ConnectionParams, EachKindAnswersOrRefusesTheThreeProperties)
{
    const QString answered = QStringLiteral("<answered>");
    const QString noEndian = QStringLiteral("This connection type does not support 'endian'.");
    const QString noId = QStringLiteral("This connection type does not support 'modbusId'.");
    const QString noMac = QStringLiteral("This connection type does not support 'macAdr'.");

    struct Row {
        std::shared_ptr<ConnectionParams> params;
        QString endian, modbusId, macAdr;
    };
    // Each row gives the outcome expected for endian, modbusId and macAdr in that order; Bluetooth
    // answers all three, Sim none.
    const Row rows[] = {
        {std::make_shared<SimParams>(), noEndian, noId, noMac},
        {std::make_shared<BluetoothParams>(QStringLiteral("aa:bb:cc:dd:ee:ff")), answered, answered, answered},
        {std::make_shared<ModbusRTUParams>(5, WordOrder::CDAB, QStringLiteral("/dev/ttyUSB0"), SerialBaudRate::b19200,
                                           SerialParity::even, SerialStopBits::one, SerialDataBits::bits8),
         answered, answered, noMac},
        {std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 502), answered, answered, noMac},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.params->typeName().toStdString());
        EXPECT_EQ(refusalOf([&] { row.params->endian(); }), row.endian);
        EXPECT_EQ(refusalOf([&] { row.params->modbusId(); }), row.modbusId);
        EXPECT_EQ(refusalOf([&] { row.params->macAdr(); }), row.macAdr);
    }
}

TEST(ConnectionParams, UnitIdReachesTheWireOnlyOnRtu)
{
    EXPECT_EQ(ModbusRTUParams(5, WordOrder::ABCD, QStringLiteral("COM3"), SerialBaudRate::b19200, SerialParity::even,
                              SerialStopBits::one, SerialDataBits::bits8)
                  .modbusId(),
              5);
    // TCP and Bluetooth are built with unit ids 5 and 7, yet both report 1, so the id passed to
    // them is not what modbusId returns.
    EXPECT_EQ(ModbusTCPParams(QStringLiteral("10.0.0.1"), 502, 5).modbusId(), 1);
    EXPECT_EQ(BluetoothParams(QStringLiteral("aa:bb"), 7).modbusId(), 1);
}

TEST(ConnectionParams, WordOrderWrittenLaterIsSeenByEveryHolder)
{
    auto params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 502);
    std::shared_ptr<ConnectionParams> heldByInterface = params;
    EXPECT_EQ(heldByInterface->endian(), WordOrder::ABCD);
    // The write goes through the derived pointer and shows through the base pointer, because both
    // share one object and endian reads wordOrder when it is called.
    params->wordOrder = WordOrder::CDAB;
    EXPECT_EQ(heldByInterface->endian(), WordOrder::CDAB);
}

TEST(ConnectionParams, NamesAndIndexes)
{
    EXPECT_EQ(protocolTypeName(ProtocolType::Sim), QStringLiteral("Sim"));
    EXPECT_EQ(protocolTypeName(ProtocolType::Modbus), QStringLiteral("Modbus"));
    EXPECT_EQ(static_cast<int>(ProtocolType::Bluetooth), 1);
    EXPECT_EQ(static_cast<int>(WordOrder::DCBA), 3);
}
