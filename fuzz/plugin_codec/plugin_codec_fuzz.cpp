// Messages between the application and the gateway plug-in in the standard codec:
// values, method calls and replies. Properties: whatever decodes encodes to bytes that
// decode to an equal value, and the encoding of a decoded value is stable.

#include "../fuzz_support.h"

#include "plugin_host/standard_codec.h"

using namespace plugin_api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const EncodableValue value = StandardCodec::decode(data, size);
        const ByteArray encoded = StandardCodec::encode(value);
        const EncodableValue again = StandardCodec::decode(encoded);
        FUZZ_CHECK(again == value);
        FUZZ_CHECK(StandardCodec::encode(again) == encoded);
    } catch (const CodecError &) {
    }
    const StandardMethodCodec &codec = StandardMethodCodec::instance();
    try {
        const MethodCallMessage call = codec.decodeMethodCall(data, size);
        const ByteArray encoded = codec.encodeMethodCall(call.method, call.arguments);
        const MethodCallMessage again = codec.decodeMethodCall(encoded.data(), encoded.size());
        FUZZ_CHECK(again.method == call.method && again.arguments == call.arguments);
    } catch (const CodecError &) {
    }
    try {
        (void)codec.decodeReply(data, size);
    } catch (const CodecError &) {
    }
    return 0;
}
