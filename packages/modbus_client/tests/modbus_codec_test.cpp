// Golden bytes of frames and PDUs, the word orders of every number kind, and
// the checks an answer must pass.
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/modbus_request.h"
#include "modbus_client/modbus_types.h"
#include "qr_utils/errors.h"

#include <gtest/gtest.h>

#include <QSet>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Turns hex text into bytes, so the expected frames below can be written as readable hex.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Gives lowercase hex bytes separated by spaces, so a failed EXPECT_EQ prints both frames in the
// same readable form.
std::string show(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

} // namespace

// rtuFrame puts the unit in front of the PDU and appends the CRC low byte first. For 01 03 00 00
// 00 0a, crc16 gives 0xCDC5, and the frame ends in c5 cd, as the last check confirms.
TEST(ModbusFrames, Crc16OfKnownFrames)
{
    // Examples of the Modbus specification and of other implementations.
    EXPECT_EQ(show(ModbusPdu::rtuFrame(0x01, hex("030000000a"))), "01 03 00 00 00 0a c5 cd");
    EXPECT_EQ(show(ModbusPdu::rtuFrame(0x01, hex("0600010003"))), "01 06 00 01 00 03 98 0b");
    EXPECT_EQ(show(ModbusPdu::rtuFrame(0x11, hex("03006b0003"))), "11 03 00 6b 00 03 76 87");
    // Answers written by pymodbus.
    EXPECT_EQ(show(ModbusPdu::rtuFrame(0x01, hex("030400004060"))), "01 03 04 00 00 40 60 cb db");
    EXPECT_EQ(show(ModbusPdu::rtuFrame(0x01, hex("64fffc0007"))), "01 64 ff fc 00 07 c1 e4");
    EXPECT_EQ(ModbusPdu::crc16(hex("0103000000" "0a")), 0xCDC5);
}

// The MBAP head is the transaction id (big-endian), a protocol id of 0 and a length, then the
// unit. The length counts the unit plus the PDU: 1 + 5 = 6 for both frames here.
TEST(ModbusFrames, MbapHeader)
{
    EXPECT_EQ(show(ModbusPdu::tcpFrame(0x0001, 0x01, hex("0300640002"))), "00 01 00 00 00 06 01 03 00 64 00 02");
    EXPECT_EQ(show(ModbusPdu::tcpFrame(0xBEEF, 0xFF, hex("0600010003"))), "be ef 00 00 00 06 ff 06 00 01 00 03");
}

// nextMbapFrame looks only at the front of the receive buffer. Here the frame is a 7-byte head
// (unit included) plus the 4-byte PDU, so its size is 11 and its length field is 5. A buffer
// holding more than one frame reports only the first frame's size, leaving the rest for the next
// scan.
TEST(ModbusFrames, MbapFramesAreCutFromTheReceiveBuffer)
{
    using S = ModbusPdu::MbapScan;
    struct Case {
        const char *name;
        QByteArray rx;
        S scan;
        qsizetype size;
    };
    const QByteArray frame = ModbusPdu::tcpFrame(0x1234, 7, QByteArray::fromHex("0302abcd"));
    // Bytes that are merely cut off stay incomplete. A protocol id other than 0 makes the head
    // invalid, and so do a length of 1 (a unit with no function code) and a length of 255. A
    // length of 254 with only 2 bytes present still counts as incomplete.
    const Case cases[] = {
        {"empty", {}, S::incomplete, 0},
        {"header cut", frame.first(6), S::incomplete, 0},
        {"pdu cut", frame.first(frame.size() - 1), S::incomplete, 0},
        {"exact frame", frame, S::frame, frame.size()},
        {"frame and the next one's start", frame + frame.first(3), S::frame, frame.size()},
        {"protocol id 1", QByteArray::fromHex("1234000100050703"), S::invalidHeader, 0},
        {"length 1", QByteArray::fromHex("12340000000107"), S::invalidHeader, 0},
        {"length 255", QByteArray::fromHex("123400000"  "0ff07"), S::invalidHeader, 0},
        {"length 254 announced, 2 there", QByteArray::fromHex("12340000" "00fe070300"), S::incomplete, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModbusPdu::MbapFrame out;
        EXPECT_EQ(ModbusPdu::nextMbapFrame(c.rx, &out), c.scan);
        // The fields of out are checked only when a frame was found; for the other results, out is
        // left unexamined.
        if (c.scan == S::frame) {
            EXPECT_EQ(out.size, c.size);
            EXPECT_EQ(out.transactionId, 0x1234);
            EXPECT_EQ(out.unitId, 7);
            EXPECT_EQ(out.pdu.toByteArray().toHex(), QByteArray("0302abcd"));
        }
    }
}

// Read requests are the function code, then the start address, then the quantity, each as a
// big-endian word. For example, function 3 at 0x006B for 3 registers gives 03 00 6b 00 03.
TEST(ModbusFrames, RequestOfEveryFunctionCode)
{
    EXPECT_EQ(show(ModbusPdu::readRequest(1, 0x0013, 0x0013)), "01 00 13 00 13");
    EXPECT_EQ(show(ModbusPdu::readRequest(2, 0x00C4, 0x0016)), "02 00 c4 00 16");
    EXPECT_EQ(show(ModbusPdu::readRequest(3, 0x006B, 0x0003)), "03 00 6b 00 03");
    EXPECT_EQ(show(ModbusPdu::readRequest(4, 0x0008, 0x0001)), "04 00 08 00 01");
    EXPECT_EQ(show(ModbusPdu::writeSingleCoil(0x00AC, true)), "05 00 ac ff 00");
    EXPECT_EQ(show(ModbusPdu::writeSingleCoil(0x00AC, false)), "05 00 ac 00 00");
    EXPECT_EQ(show(ModbusPdu::writeSingleRegister(0x0001, 0x0003)), "06 00 01 00 03");
    const QList<bool> coils{true, false, true, true, false, false, true, true, true, false};
    // Coils are packed least significant bit first. The first eight (1,0,1,1,0,0,1,1) give
    // 0b11001101 = 0xcd, and the last two (1,0) give 0x01, so the byte count is 02.
    EXPECT_EQ(show(ModbusPdu::writeMultipleCoils(0x0013, coils)), "0f 00 13 00 0a 02 cd 01");
    EXPECT_EQ(show(ModbusPdu::writeMultipleRegisters(0x0001, hex("000a0102"))), "10 00 01 00 02 04 00 0a 01 02");
}

// A vendor request is 64 ff fc, then the word count, then the byte count, then the data. 14
// characters give 00 07 and 0e, and 6 + 14 = 20 bytes in all.
TEST(ModbusFrames, VendorRequest)
{
    // 14 characters: 7 words, 14 bytes, a 20-byte unit.
    const QByteArray pdu = ModbusPdu::vendorRequest("ABCDEFGHIJKLMN");
    EXPECT_EQ(pdu.size(), 20);
    EXPECT_EQ(show(pdu.left(6)), "64 ff fc 00 07 0e");
    EXPECT_EQ(pdu.mid(6), QByteArray("ABCDEFGHIJKLMN"));
    // Odd data is padded before the lengths are taken.
    EXPECT_EQ(show(ModbusPdu::vendorRequest("ABC")), "64 ff fc 00 02 04 41 42 43 00");
    EXPECT_EQ(show(ModbusPdu::rtuFrame(1, ModbusPdu::vendorRequest("ABC")).left(11)),
              "01 64 ff fc 00 02 04 41 42 43 00");
}

// A quantity of 0, more than 125 registers or more than 2000 coils are refused. So are an address
// range that runs past 65535 (65535 + 2) and a function that is not a read (7).
TEST(ModbusFrames, RequestsOutsideTheLimitsAreRefused)
{
    EXPECT_THROW(ModbusPdu::readRequest(3, 0, 0), Exception);
    EXPECT_THROW(ModbusPdu::readRequest(3, 0, 126), Exception);
    EXPECT_NO_THROW(ModbusPdu::readRequest(3, 0, 125));
    EXPECT_THROW(ModbusPdu::readRequest(1, 0, 2001), Exception);
    EXPECT_THROW(ModbusPdu::readRequest(3, 65535, 2), Exception);
    EXPECT_THROW(ModbusPdu::readRequest(7, 0, 1), Exception);
    // A register block must be a non-empty, even number of bytes of at most 250. A 3-byte block, a
    // 252-byte block (126 words) and an empty block are all refused.
    EXPECT_THROW(ModbusPdu::writeMultipleRegisters(0, QByteArray(3, 'x')), Exception);
    EXPECT_THROW(ModbusPdu::writeMultipleRegisters(0, QByteArray(252, 'x')), Exception);
    EXPECT_THROW(ModbusPdu::writeMultipleRegisters(0, QByteArray()), Exception);
    // 125 words (250 bytes) is the largest block.
    EXPECT_EQ(ModbusPdu::writeMultipleRegisters(0, QByteArray(250, 'x')).size(), 256);
    EXPECT_THROW(ModbusPdu::writeMultipleCoils(0, QList<bool>(1969, true)), Exception);
}

// Each order rearranges the 16-bit words and the bytes within them. For example, 0x12345678 in
// CDAB swaps the words to 56 78 12 34, while BADC swaps the bytes inside each word to 34 12 78 56.
// A single-word kind looks the same in ABCD and CDAB.
TEST(ModbusWordOrder, BytesOfEveryKindInEveryOrder)
{
    struct Case {
        ModbusNumberType type;
        ModbusValue value;
        const char *abcd, *cdab, *badc, *dcba;
    };
    const Case cases[] = {
        {ModbusNumberType::uint16, qint64(0x1234), "12 34", "12 34", "34 12", "34 12"},
        {ModbusNumberType::int16, qint64(-2), "ff fe", "ff fe", "fe ff", "fe ff"},
        {ModbusNumberType::uint32, qint64(0x12345678), "12 34 56 78", "56 78 12 34", "34 12 78 56", "78 56 34 12"},
        {ModbusNumberType::int32, qint64(-2), "ff ff ff fe", "ff fe ff ff", "ff ff fe ff", "fe ff ff ff"},
        {ModbusNumberType::float32, 1.0, "3f 80 00 00", "00 00 3f 80", "80 3f 00 00", "00 00 80 3f"},
        {ModbusNumberType::float64, 1.0, "3f f0 00 00 00 00 00 00", "00 00 00 00 00 00 3f f0",
         "f0 3f 00 00 00 00 00 00", "00 00 00 00 00 00 f0 3f"},
        {ModbusNumberType::float64, std::bit_cast<double>(quint64(0x0102030405060708ULL)),
         "01 02 03 04 05 06 07 08", "07 08 05 06 03 04 01 02", "02 01 04 03 06 05 08 07", "08 07 06 05 04 03 02 01"},
    };
    for (const auto &c : cases) {
        // expected[] is listed as ABCD, CDAB, BADC, DCBA: the order that the cast of o to
        // WordOrder steps through.
        const char *expected[] = {c.abcd, c.cdab, c.badc, c.dcba};
        for (int o = 0; o < 4; ++o) {
            const auto order = static_cast<WordOrder>(o);
            const QByteArray wire = encodeNumber(c.type, c.value, order);
            EXPECT_EQ(show(wire), expected[o]) << modbusNumberTypeName(c.type).toStdString() << " "
                                               << wordOrderName(order).toStdString();
            // Values are compared through their text, so that integer and real variants are
            // checked the same way after the round trip.
            EXPECT_EQ(modbusValueText(decodeNumber(c.type, wire, order)), modbusValueText(c.value));
        }
    }
}

// Each integer kind must encode its minimum and maximum and decode them back in every order. One
// step past either end, a real with a fraction, or a byte array are all refused.
TEST(ModbusWordOrder, ExtremesRoundTripAndOutOfRangeIsRefused)
{
    struct Case {
        ModbusNumberType type;
        qint64 min, max;
    };
    const Case cases[] = {
        {ModbusNumberType::int16, -32768, 32767},
        {ModbusNumberType::uint16, 0, 65535},
        {ModbusNumberType::int32, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
        {ModbusNumberType::uint32, 0, std::numeric_limits<quint32>::max()},
    };
    for (const auto &c : cases) {
        for (auto order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA}) {
            for (qint64 v : {c.min, c.max}) {
                const auto back = decodeNumber(c.type, encodeNumber(c.type, v, order), order);
                EXPECT_EQ(std::get<qint64>(back), v);
            }
        }
        // c.min - 1 and c.max + 1 are computed in qint64, so even for uint32 (max + 1 =
        // 4294967296) they are real out-of-range values rather than wrapped ones.
        EXPECT_THROW(encodeNumber(c.type, c.min - 1, WordOrder::ABCD), Exception);
        EXPECT_THROW(encodeNumber(c.type, c.max + 1, WordOrder::ABCD), Exception);
        EXPECT_THROW(encodeNumber(c.type, 1.5, WordOrder::ABCD), Exception);
        EXPECT_THROW(encodeNumber(c.type, QByteArray("x"), WordOrder::ABCD), Exception);
    }
    // A real without fraction is a valid integer.
    EXPECT_EQ(show(encodeNumber(ModbusNumberType::uint16, 7.0, WordOrder::ABCD)), "00 07");
    // An int32 needs 4 bytes, so decoding 2 bytes is refused. A quiet NaN float32 decodes as a NaN
    // double rather than failing.
    EXPECT_THROW(decodeNumber(ModbusNumberType::int32, hex("0102"), WordOrder::ABCD), Exception);
    EXPECT_TRUE(std::isnan(std::get<double>(decodeNumber(ModbusNumberType::float32, hex("7fc00000"), WordOrder::ABCD))));
}

// An exception answer carries the request's function code with bit 7 set (0x83 for 0x03) and one
// code byte; an unlisted code maps to undefinedErrorCode. 0x84 answering 0x03, or a normal answer
// with a different function code, counts as the wrong function. Lengths that disagree with the
// byte count or with the quantity asked fail.
TEST(ModbusAnswers, ChecksAgainstTheRequest)
{
    using C = ModbusResponseCode;
    struct Case {
        const char *request, *answer;
        ModbusResponseCode code;
    };
    const Case cases[] = {
        {"0300640002", "030400004060", C::requestSucceed},
        {"0300640002", "8302", C::illegalDataAddress},
        {"0300640002", "8301", C::illegalFunction},
        {"0300640002", "8304", C::serverDeviceFailure},
        {"0300640002", "830b", C::gatewayTargetDeviceFailedToRespond},
        {"0300640002", "8309", C::undefinedErrorCode},
        {"0300640002", "830200", C::requestRxFailed},     // exception answer too long
        {"0300640002", "040400004060", C::requestRxWrongFunctionCode},
        {"0300640002", "8402", C::requestRxWrongFunctionCode},
        {"0300640002", "0304000040", C::requestRxFailed},   // truncated
        {"0300640002", "03040000406000", C::requestRxFailed}, // longer than its byte count
        {"0300640002", "0306000040600000", C::requestRxFailed}, // more registers than asked
        {"0300640002", "", C::requestRxFailed},
        {"0400000001", "04021234", C::requestSucceed},
        {"01001300 0a", "0102cd01", C::requestSucceed},
        {"010013000a", "0101cd", C::requestRxFailed},
        {"0200c40016", "0203acdb35", C::requestSucceed},
        {"0500acff00", "0500acff00", C::requestSucceed},
        {"0500acff00", "0500ac0000", C::requestRxFailed},   // echo differs
        {"0600010003", "0600010003", C::requestSucceed},
        {"0f0013000a02cd01", "0f0013000a", C::requestSucceed},
        {"10000100020400 0a0102", "1000010002", C::requestSucceed},
        {"100001000204000a0102", "1000020002", C::requestRxFailed},
        {"100001000204000a0102", "10000100", C::requestRxFailed},
        {"64fffc00020441424300", "64fffc0002", C::requestSucceed},
        {"64fffc00020441424300", "64ff", C::requestRxFailed},
        {"64fffc00020441424300", "e401", C::illegalFunction},
        {"64fffc00020441424300", "1000010002", C::requestRxWrongFunctionCode},
    };
    for (const auto &c : cases) {
        // Some request strings contain spaces for readability, so the spaces are stripped before
        // decoding.
        const QByteArray request = QByteArray::fromHex(QByteArray(c.request).replace(' ', ""));
        // The answer is checked a second time only to name the code that came back in the failure
        // message.
        EXPECT_EQ(ModbusPdu::checkAnswer(request, hex(c.answer)), c.code)
            << c.request << " / " << c.answer << " gave "
            << modbusResponseCodeName(ModbusPdu::checkAnswer(request, hex(c.answer))).toStdString();
    }
}

// rtuAnswerLength gives the whole frame length as soon as it can tell it. It gives 0 when it needs
// more bytes and -1 for a function code it does not know.
TEST(ModbusAnswers, RtuLengthFromTheFirstBytes)
{
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("01")), 0);
    // An exception answer is unit, function, code and a 2-byte CRC: 5 bytes.
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0183")), 5);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0103")), 0);
    // A read answer is 3 head bytes plus the byte count plus the CRC: 3 + 4 + 2 = 9 here. For
    // coils, 3 + 2 + 2 = 7.
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("010304")), 9);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0101")), 0);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("010102")), 7);
    // Write answers echo 4 bytes after the function code, so they are a fixed 8 bytes with the
    // unit and CRC.
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0105")), 8);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0106")), 8);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("010f")), 8);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0110")), 8);
    // The vendor answer is read like a multiple-register write answer.
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0164")), 8);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("01e4")), 5);
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("012b")), -1);
    // The second argument makes 0x41 read with the same fixed 8-byte length as the vendor
    // function.
    EXPECT_EQ(ModbusPdu::rtuAnswerLength(hex("0141"), 0x41), 8);
}

TEST(ModbusElements, RequestsOfNumberBytesAndBitElements)
{
    const ModbusNumberElement i16("i16", "", ModbusElementType::holdingRegister, 100, ModbusNumberType::int16,
                                  WordOrder::BADC);
    // Address 100 is 0x0064, and an int16 takes one register.
    EXPECT_EQ(show(i16.getReadRequest(7).pdu()), "03 00 64 00 01");
    // 16-bit kinds are written with write-single, in the byte order of the element.
    EXPECT_EQ(show(i16.getWriteRequest(qint64(0x0102), 7).pdu()), "06 00 64 02 01");
    EXPECT_EQ(i16.getWriteRequest(qint64(1), 7).unitId(), 7);

    const ModbusNumberElement f32("f32", "", ModbusElementType::holdingRegister, 200, ModbusNumberType::float32,
                                  WordOrder::CDAB);
    EXPECT_EQ(show(f32.getReadRequest(1).pdu()), "03 00 c8 00 02");
    // float32 1.0 is 3f 80 00 00; CDAB puts the low word first, and two words need function 16.
    EXPECT_EQ(show(f32.getWriteRequest(1.0, 1).pdu()), "10 00 c8 00 02 04 00 00 3f 80");

    const ModbusNumberElement d64("d64", "", ModbusElementType::inputRegister, 300, ModbusNumberType::float64);
    // Input registers are read with function 4, and the element is read-only, so its write is
    // refused.
    EXPECT_EQ(show(d64.getReadRequest(1).pdu()), "04 01 2c 00 04");
    EXPECT_THROW(d64.getWriteRequest(1.0, 1), Exception);

    const ModbusBytesElement block("block", "", ModbusElementType::holdingRegister, 40800, 8);
    // 40800 is 0x9f60, and 8 bytes take 4 registers.
    EXPECT_EQ(show(block.getReadRequest(1).pdu()), "03 9f 60 00 04");
    EXPECT_EQ(show(block.getWriteRequest("ABCDEFGH", 1).pdu()), "10 9f 60 00 04 08 41 42 43 44 45 46 47 48");
    // The written bytes must match the element's size exactly. An odd size or a 252-byte block is
    // refused when a write is built.
    EXPECT_THROW(block.getWriteRequest("ABCDEF", 1), Exception);
    EXPECT_THROW(ModbusBytesElement("odd", "", ModbusElementType::holdingRegister, 0, 3).getWriteRequest("abc", 1),
                 Exception);
    EXPECT_THROW(ModbusBytesElement("big", "", ModbusElementType::holdingRegister, 0, 252)
                     .getWriteRequest(QByteArray(252, 'x'), 1),
                 Exception);

    const ModbusBitElement coil("coil", "", ModbusElementType::coil, 0xAC);
    // A single coil is read as a count of 1 and written with function 5 (ff 00 for on). Ten coils
    // are written with function 15.
    EXPECT_EQ(show(coil.getReadRequest(1).pdu()), "01 00 ac 00 01");
    EXPECT_EQ(show(coil.getWriteRequest({true}, 1).pdu()), "05 00 ac ff 00");
    const ModbusBitElement coils("coils", "", ModbusElementType::coil, 0x13, 10);
    EXPECT_EQ(show(coils.getWriteRequest({true, false, true, true, false, false, true, true, true, false}, 1).pdu()),
              "0f 00 13 00 0a 02 cd 01");
    const ModbusBitElement inputs("inputs", "", ModbusElementType::discreteInput, 0xC4, 22);
    EXPECT_EQ(show(inputs.getReadRequest(1).pdu()), "02 00 c4 00 16");
    // Discrete inputs cannot be written, and a bit element cannot sit on holding registers.
    EXPECT_THROW(inputs.getWriteRequest(QList<bool>(22, true), 1), Exception);
    EXPECT_THROW(ModbusBitElement("bad", "", ModbusElementType::holdingRegister, 0), Exception);
}

TEST(ModbusElements, AnswersDecodeIntoTheRequest)
{
    const ModbusNumberElement f32("f32", "", ModbusElementType::holdingRegister, 100, ModbusNumberType::float32,
                                  WordOrder::CDAB);
    ModbusRequest read = f32.getReadRequest(1, std::chrono::milliseconds(2000));
    EXPECT_EQ(read.responseTimeout(), std::chrono::milliseconds(2000));
    EXPECT_FALSE(read.isDone());
    const ModbusRequest copy = read; // copies share the outcome
    // With CDAB, the answer words 0000 4060 are put back in order as 40 60 00 00, which is the
    // float 3.5. It has no integer value.
    EXPECT_EQ(read.finish(ModbusResponseCode::requestSucceed, hex("030400004060")), ModbusResponseCode::requestSucceed);
    EXPECT_TRUE(copy.isDone());
    EXPECT_EQ(copy.doubleValue(), 3.5);
    EXPECT_FALSE(copy.intValue().has_value());

    const ModbusBitElement bits("bits", "", ModbusElementType::discreteInput, 0, 10);
    ModbusRequest bitRead = bits.getReadRequest(1);
    bitRead.finish(ModbusResponseCode::requestSucceed, hex("0102cd01"));
    EXPECT_EQ(bitRead.bitsValue(), (QList<bool>{true, false, true, true, false, false, true, true, true, false}));

    // A failed request carries no value, even with an answer.
    ModbusRequest failed = f32.getReadRequest(1);
    failed.finish(ModbusResponseCode::requestRxWrongUnitId, hex("030400004060"));
    EXPECT_FALSE(failed.value().has_value());
    EXPECT_EQ(failed.responseCode(), ModbusResponseCode::requestRxWrongUnitId);

    // A custom request has no value; its answer is kept as it came.
    ModbusRequest vendor = ModbusRequest::custom("setConnectionMode", 1, ModbusPdu::vendorRequest("ABC"));
    EXPECT_EQ(vendor.functionCode(), 100);
    vendor.finish(ModbusResponseCode::requestSucceed, hex("64fffc0002"));
    EXPECT_FALSE(vendor.value().has_value());
    EXPECT_EQ(show(vendor.answerPdu()), "64 ff fc 00 02");
}

// Every code's name goes into a set, so any two codes sharing a name shrink the set below the
// array's size.
TEST(ModbusResponseCodes, EveryCodeHasItsOwnName)
{
    using C = ModbusResponseCode;
    const C all[] = {C::requestSucceed, C::illegalFunction, C::illegalDataAddress, C::illegalDataValue,
                     C::serverDeviceFailure, C::acknowledge, C::serverDeviceBusy, C::negativeAcknowledge,
                     C::memoryParityError, C::gatewayPathUnavailable, C::gatewayTargetDeviceFailedToRespond,
                     C::connectionFailed, C::requestTimeout, C::requestTxFailed, C::requestRxFailed,
                     C::requestRxWrongUnitId, C::requestRxWrongFunctionCode, C::undefinedErrorCode};
    QSet<QString> names;
    for (C code : all)
        names.insert(modbusResponseCodeName(code));
    EXPECT_EQ(names.size(), static_cast<qsizetype>(std::size(all)));
    EXPECT_EQ(modbusResponseCodeName(C::requestTimeout), QStringLiteral("requestTimeout"));
    EXPECT_EQ(modbusResponseCodeName(C::illegalFunction), QStringLiteral("illegalFunction"));
    // Exception code 1 maps to illegalFunction; 9 and 0 are not listed and map to
    // undefinedErrorCode.
    EXPECT_EQ(modbusResponseCodeFromException(0x01), C::illegalFunction);
    EXPECT_EQ(modbusResponseCodeFromException(0x09), C::undefinedErrorCode);
    EXPECT_EQ(modbusResponseCodeFromException(0x00), C::undefinedErrorCode);
}
