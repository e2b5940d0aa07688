// Definition files (sensor configuration, parameters, units, boot loader, branding,
// register map) and the status catalogue, as read at load. Properties: a record that
// reads writes back to JSON that reads to an equal record; decoding any status word
// names only catalogue entries whose bit is set.

#include "../fuzz_support.h"

#include "qr_utils/json_depth.h"
#include "sensor_config/brand_config.h"
#include "sensor_config/btldr_description.h"
#include "sensor_config/modbus_config.h"
#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/sensor_error_catalog.h"
#include "sensor_config/unit_config.h"

#include <cstring>
#include <exception>

namespace {

template<typename Record>
void roundTrip(const Json &json)
{
    Record record;
    try {
        record = Record::fromJson(json);
    } catch (const std::exception &) {
        return; // refused: the loaders turn this into their failure value
    }
    const Record again = Record::fromJson(record.toJson());
    FUZZ_CHECK(again == record);
}

void catalogue(const QByteArray &text, quint64 word)
{
    try {
        const SensorErrorCatalog c = SensorErrorCatalog::fromJsonText(text);
        for (const auto &message : c.decodeStatusBits(QStringLiteral("de"), word))
            FUZZ_CHECK(message.bit >= 0 && message.bit <= 63 && (word >> message.bit) & 1);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    quint64 word = 0;
    std::memcpy(&word, data + 1, std::min<size_t>(sizeof word, size - 1));
    if (data[0] % 8 == 7) {
        catalogue(text, word);
        return 0;
    }
    Json json;
    try {
        json = parseJsonBounded<Json>(text.constBegin(), text.constEnd());
    } catch (const std::exception &) {
        return 0;
    }
    switch (data[0] % 8) {
    case 0: roundTrip<SensorConfiguration>(json); break;
    case 1: roundTrip<ParaConfig>(json); break;
    case 2: roundTrip<UnitConfig>(json); break;
    case 3: roundTrip<BtldrDescription>(json); break;
    case 4: roundTrip<BrandConfig>(json); break;
    case 5: roundTrip<ModbusConfig>(json); break;
    case 6: roundTrip<Parameter>(json); break;
    }
    return 0;
}
