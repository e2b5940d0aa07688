// Feeds arbitrary bytes to the register tool's store decoder as the stored preference text.
// Properties: decoding never raises; every element becomes a definition or a kept entry; a
// list saved and read again gives the same definitions and the same text; a definition's
// stored object decodes to the same fields.

#include "../fuzz_support.h"

#include "register_tool/register_store.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSetUp();
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const StoredRegisterEntries stored = decodeRegisterEntries(text);
    FUZZ_CHECK(!stored.unreadable || stored.entries.isEmpty());
    const RegisterList list = decodeRegisterList(stored.entries);
    FUZZ_CHECK(list.definitions.size() + list.kept.size() == stored.entries.size());
    FUZZ_CHECK(list.warnings.size() == list.kept.size());
    for (const ModbusRegisterDefinition001 &d : list.definitions) {
        (void)d.rangeError();
        FUZZ_CHECK(ModbusRegisterDefinition001::fromConfigurationJson(d.toConfigurationJson()).sameStoredFields(d));
    }

    const QByteArray saved = encodeRegisterEntries(encodeRegisterList(list.definitions, list.kept));
    const StoredRegisterEntries again = decodeRegisterEntries(saved);
    FUZZ_CHECK(!again.unreadable);
    FUZZ_CHECK(again.entries.size() == stored.entries.size());
    const RegisterList reread = decodeRegisterList(again.entries);
    FUZZ_CHECK(reread.definitions.size() == list.definitions.size());
    FUZZ_CHECK(reread.kept.size() == list.kept.size());
    for (qsizetype i = 0; i < list.definitions.size(); ++i)
        FUZZ_CHECK(reread.definitions[i].sameStoredFields(list.definitions[i]));
    FUZZ_CHECK(encodeRegisterEntries(encodeRegisterList(reread.definitions, reread.kept)) == saved);
    return 0;
}
