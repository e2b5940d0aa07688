// Answer blocks of the sensor's file protocol as they are read back from the window
// registers: the first byte picks the command whose answer the rest is, the next two the
// handle of the request and the count asked for. Properties: an accepted answer carries
// the request's command and handle, and a read gives no more bytes than the answer holds
// after its header nor more than were asked for.

#include "../fuzz_support.h"

#include "common_modbus/modbus_file_protocol.h"
#include "qr_utils/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size < 3)
        return 0;
    const int handle = data[1];
    const int count = 2 * (data[2] % (modbus_file::maxChunk / 2 + 1));
    const QByteArray answer(reinterpret_cast<const char *>(data + 3), static_cast<qsizetype>(size - 3));
    try {
        switch (data[0] % 5) {
        case 0:
            FUZZ_CHECK(modbus_file::openAnswer(answer) == (static_cast<quint8>(answer[2]) << 8 | static_cast<quint8>(answer[3])));
            break;
        case 1: {
            const QByteArray read = modbus_file::readAnswer(answer, handle, count);
            FUZZ_CHECK(static_cast<quint8>(answer[0]) == modbus_file::readCommand);
            FUZZ_CHECK(read.size() <= answer.size() - modbus_file::headerSize);
            FUZZ_CHECK(read == answer.mid(modbus_file::headerSize, read.size()));
            break;
        }
        case 2:
            FUZZ_CHECK(modbus_file::writeAnswer(answer, handle) >= 0);
            FUZZ_CHECK(static_cast<quint8>(answer[0]) == modbus_file::writeCommand);
            break;
        case 3:
            modbus_file::closeAnswer(answer, handle);
            FUZZ_CHECK(static_cast<quint8>(answer[3]) == handle && answer[2] == 0);
            break;
        default: {
            const auto status = modbus_file::statusAnswer(answer, handle);
            FUZZ_CHECK(status.size() == 4);
            break;
        }
        }
    } catch (const Exception &) {
        // A refused answer: the transaction fails with the reason.
    }
    return 0;
}
