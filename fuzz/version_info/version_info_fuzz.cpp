// Any bytes as the version information: the decoder gives a text or an Exception,
// never a crash or another error.
#include "pages/about/version_info.h"

#include "qr_utils/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        parseOfferedVersion(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const Exception &) {
    }
    return 0;
}
