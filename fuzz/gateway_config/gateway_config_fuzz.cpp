// The gateway configuration record, built from configuration texts that the application
// hands over and that gateways send back. Properties: a text either gives a record
// without error or an error code, never both partly; a copy reads the same.

#include "../fuzz_support.h"

#include "pellix_lib/json_config.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const JsonConfig config(std::string(reinterpret_cast<const char *>(data), size));
    const JsonConfig copy = config;
    FUZZ_CHECK(copy.lastError() == config.lastError());
    if (config.lastError() == 0) {
        FUZZ_CHECK(copy.configId() == config.configId());
        FUZZ_CHECK(std::string(copy.gatewayNameId()) == config.gatewayNameId());
        FUZZ_CHECK(copy.deviceRegisters().size() == config.deviceRegisters().size());
    }
    return 0;
}
