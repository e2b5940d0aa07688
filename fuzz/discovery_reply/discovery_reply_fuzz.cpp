// Feeds arbitrary datagrams to the decoders of discovery replies: the device
// record (short ones must be refused with Exception, never read out of bounds)
// and the location text (malformed UTF-8 refused with Exception).

#include "device_detection/device.h"
#include "device_detection/device_detection.h"
#include "qr_utils/errors.h"

#include "../fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSetUp();
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    try {
        const Device device(QHostAddress(QHostAddress::LocalHost), reply);
        (void)device.macText();
        (void)device.connectionsText();
        (void)Device::getPort(reply);
        FUZZ_CHECK(device.macAddress.size() == 6);
    } catch (const Exception &) {
        FUZZ_CHECK(reply.size() < Device::minimumReplySize); // a full-size record is always accepted
    }
    try {
        const QString location = DeviceDetection::decodeLocation(reply);
        FUZZ_CHECK(!location.contains(QChar(u'\0')));
    } catch (const Exception &) {
    }
    return 0;
}
