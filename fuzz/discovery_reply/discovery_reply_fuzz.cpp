// Feeds arbitrary datagrams to the decoders of discovery replies: the device
// record (short ones must be refused with Exception, never read out of bounds)
// and the location text (malformed UTF-8 refused with Exception).

#include "device_detection/device.h"
#include "device_detection/device_detection.h"
#include "qr_utils/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    try {
        const Device device(QHostAddress(QHostAddress::LocalHost), reply);
        (void)device.macText();
        (void)device.connectionsText();
        (void)Device::getPort(reply);
        if (device.macAddress.size() != 6)
            __builtin_trap();
    } catch (const Exception &) {
        if (reply.size() >= Device::minimumReplySize)
            __builtin_trap(); // a full-size record is always accepted
    }
    try {
        const QString location = DeviceDetection::decodeLocation(reply);
        if (location.contains(QChar(u'\0')))
            __builtin_trap();
    } catch (const Exception &) {
    }
    return 0;
}
