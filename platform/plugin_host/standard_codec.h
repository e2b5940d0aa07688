#pragma once

#include "plugin_host/encodable_value.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// The standard method codec of the channels: values, method calls and reply envelopes.
//
// Wire format (little-endian):
//   value  = tag payload
//   tag    0 null | 1 true | 2 false | 3 int32 (4 bytes) | 4 int64 (8 bytes) | 5 double (8 bytes)
//          | 6 text: size, UTF-8 bytes | 7 bytes: size, bytes | 8 list: size, values
//          | 9 map: size, (key value) pairs
//   size   one byte below 254; 254 followed by a 16-bit size; 255 followed by a 32-bit size
//   call   text(method name) value(arguments)
//   reply  0 value (success) | 1 text(code) text-or-null(message) value(details) (error)
//          | no bytes at all (method not implemented)
//
// Decoding checks every length against the bytes left, limits nesting depth, rejects
// unknown tags, duplicate map keys and bytes after the last value.
namespace plugin_api {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StandardCodec {
public:
    static constexpr int kMaxDepth = 64;

    static ByteArray encode(const EncodableValue &value);
    // Throws CodecError on malformed input.
    static EncodableValue decode(const uint8_t *data, size_t size);
    static EncodableValue decode(const ByteArray &bytes) { return decode(bytes.data(), bytes.size()); }
};

struct MethodCallMessage {
    std::string method;
    EncodableValue arguments;
};

struct ReplyEnvelope {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value; // success value
    std::string errorCode;
    std::optional<std::string> errorMessage;
    EncodableValue errorDetails;
};

class StandardMethodCodec {
public:
    static const StandardMethodCodec &instance();

    ByteArray encodeMethodCall(const std::string &method, const EncodableValue &arguments) const;
    MethodCallMessage decodeMethodCall(const uint8_t *data, size_t size) const; // throws CodecError

    ByteArray encodeSuccess(const EncodableValue &value) const;
    ByteArray encodeError(const std::string &code, const std::optional<std::string> &message,
                          const EncodableValue &details) const;
    ByteArray encodeNotImplemented() const { return {}; }
    ReplyEnvelope decodeReply(const uint8_t *data, size_t size) const; // throws CodecError
};

} // namespace plugin_api
