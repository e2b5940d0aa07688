// Register blocks as a sensor answers them: the first byte picks the word order, the rest
// is the block. Every data type's block decoder runs on it, and each RQ-family block reader
// whose layout fits. Properties: the relay and display images read back into the same
// bytes (floats that are not NaN keep their bits through a double).

#include "../fuzz_support.h"

#include "rq_interface/rq_blocks.h"
#include "sensor_interface/register_codec.h"

#include <cmath>

namespace {

bool anyNaN(std::initializer_list<double> values)
{
    for (double v : values)
        if (std::isnan(v))
            return true;
    return false;
}

void rqBlocks(const RegisterCodec &codec, const QByteArray &block)
{
    if (block.size() >= kRqAnalogBlockSize)
        (void)rqAnalogFromBlock(codec, block);
    if (block.size() >= kRqRelaisBlockSize) {
        SRelaisSettings relais;
        rqRelaisFromBlock(codec, block, relais);
        if (!anyNaN({relais.pulseValue, relais.alarmValue, relais.alarmHysteresis}))
            FUZZ_CHECK(rqRelaisBlock(codec, relais) == block.left(kRqRelaisBlockSize));
    }
    if (block.size() >= kRqDisplayBlockSize) {
        displaySetting display;
        rqRotateLcdFromBlock(block, display);
        QByteArray known = block.left(kRqDisplayBlockSize);
        known[1] = static_cast<char>(known[1] & 7); // the flags the image knows
        FUZZ_CHECK(rqRotateLcdBlock(display) == known);
        display.brightness = rqBrightnessFromBlock(block);
        FUZZ_CHECK(rqBacklightBlock(display) == block.left(kRqDisplayBlockSize));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const RegisterCodec codec(static_cast<WordOrder>(data[0] & 3));
    const QByteArray block(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    for (const ModbusDataType type : allModbusDataTypes()) {
        try {
            (void)codec.decodeBlock(type, block);
        } catch (const Exception &) {
            // Word orders the reads do not know raise UnimplementedError.
        }
    }
    try {
        rqBlocks(codec, block);
    } catch (const Exception &) {
    }
    return 0;
}
