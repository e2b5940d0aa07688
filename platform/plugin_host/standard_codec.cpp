/*
 * Serializes EncodableValue trees to a tagged little-endian byte format, parses them back, and
 * adds method-call and reply envelopes on top. Encoding recurses through encodeValue, writing a
 * one-byte tag and then either a fixed-width payload or a size prefix followed by contents. Reader
 * walks the same grammar with a cursor that checks every read against the bytes left. Both
 * directions count nesting depth and throw CodecError beyond StandardCodec::kMaxDepth. The
 * comparison operators give EncodableValue the ordering its maps rely on, with realLess placing
 * every NaN after all numbers.
 */
#include <cmath>
#include "plugin_host/standard_codec.h"

#include <algorithm>
#include <cstring>

namespace plugin_api {

namespace {

// encodeValue writes these numbers and Reader::value switches on them, so changing one changes the
// wire bytes for both directions at once.
enum Tag : uint8_t {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 5,
    TagString = 6,
    TagBytes = 7,
    TagList = 8,
    TagMap = 9,
};

// Emits the low `bytes` bytes of v, least significant first, and silently drops the higher bytes;
// for example v = 0x0102 with bytes = 2 gives 02 01.
void putFixed(ByteArray &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Sizes below 254 fit in the single byte itself, so 254 and 255 are free to mark the 16-bit and
// 32-bit forms. For example, 300 becomes FE 2C 01 and 65536 becomes FF 00 00 01 00.
void putSize(ByteArray &out, size_t size)
{
    // The widest form holds only 32 bits, so a larger size throws instead of being truncated.
    if (size > UINT32_MAX)
        throw CodecError("value too long to encode");
    if (size < 254) {
        out.push_back(static_cast<uint8_t>(size));
    } else if (size <= UINT16_MAX) {
        out.push_back(254);
        putFixed(out, size, 2);
    } else {
        out.push_back(255);
        putFixed(out, size, 4);
    }
}

// depth is the number of enclosing containers: the top level is 0, and each list element, map key
// and map value is one deeper. Any bytes already appended to out stay there when this throws.
void encodeValue(ByteArray &out, const EncodableValue &value, int depth)
{
    if (depth > StandardCodec::kMaxDepth)
        throw CodecError("value nested too deeply to encode");
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(TagNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(v ? TagTrue : TagFalse);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                out.push_back(TagInt32);
                // The low four bytes hold the two's complement, so -2 is written as FE FF FF FF
                // after the tag.
                putFixed(out, static_cast<uint32_t>(v), 4);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.push_back(TagInt64);
                putFixed(out, static_cast<uint64_t>(v), 8);
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(TagDouble);
                uint64_t bits;
                // Copying the bit pattern keeps -0.0, infinities and NaN bits unchanged across the
                // round trip.
                std::memcpy(&bits, &v, sizeof bits);
                putFixed(out, bits, 8);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.push_back(TagString);
                // The size counts bytes, not characters, and the text is written without any check
                // of its encoding.
                putSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, ByteArray>) {
                out.push_back(TagBytes);
                putSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.push_back(TagList);
                putSize(out, v.size());
                for (const auto &item : v)
                    encodeValue(out, item, depth + 1);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.push_back(TagMap);
                putSize(out, v.size());
                // The pair count was written first, so each entry is just its key followed by its
                // value.
                for (const auto &[key, item] : v) {
                    encodeValue(out, key, depth + 1);
                    encodeValue(out, item, depth + 1);
                }
            }
        },
        value.variant());
}

// A forward-only cursor over a caller-owned buffer. Every read goes through need(), which keeps
// m_pos at or below m_size, so left() cannot wrap below zero.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    size_t left() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    uint8_t byte()
    {
        need(1);
        return m_data[m_pos++];
    }

    // Reassembles a little-endian integer of the given width, after need() has confirmed that all
    // of its bytes are present.
    uint64_t fixed(int bytes)
    {
        need(static_cast<size_t>(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += static_cast<size_t>(bytes);
        return v;
    }

    // The inverse of putSize. A value written in a wider form than needed is still accepted, so
    // 254 05 00 reads as 5.
    size_t size()
    {
        const uint8_t first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return static_cast<size_t>(fixed(2));
        return static_cast<size_t>(fixed(4));
    }

    // The returned pointer points into the caller's buffer, so each caller copies those bytes into
    // its own value at once.
    const uint8_t *take(size_t n)
    {
        need(n);
        const uint8_t *p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    EncodableValue value(int depth)
    {
        if (depth > StandardCodec::kMaxDepth)
            throw CodecError("value nested too deeply");
        const uint8_t tag = byte();
        switch (tag) {
        case TagNull:
            return EncodableValue();
        case TagTrue:
            return EncodableValue(true);
        case TagFalse:
            return EncodableValue(false);
        case TagInt32:
            // Going through uint32_t turns the four bytes back into a signed value, so FE FF FF FF
            // yields -2.
            return EncodableValue(static_cast<int32_t>(static_cast<uint32_t>(fixed(4))));
        case TagInt64:
            return EncodableValue(static_cast<int64_t>(fixed(8)));
        case TagDouble: {
            const uint64_t bits = fixed(8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return EncodableValue(d);
        }
        case TagString: {
            const size_t n = size();
            const uint8_t *p = take(n);
            return EncodableValue(std::string(reinterpret_cast<const char *>(p), n));
        }
        case TagBytes: {
            const size_t n = size();
            const uint8_t *p = take(n);
            return EncodableValue(ByteArray(p, p + n));
        }
        case TagList: {
            const size_t n = size();
            // Every element takes at least one byte: a count beyond that is malformed.
            if (n > left())
                throw CodecError("list length exceeds the message");
            EncodableList list;
            // The check above caps n at the bytes left, so a forged count cannot force a
            // reservation larger than the message.
            list.reserve(n);
            for (size_t i = 0; i < n; ++i)
                list.push_back(value(depth + 1));
            return EncodableValue(std::move(list));
        }
        case TagMap: {
            const size_t n = size();
            // Each pair needs at least two tag bytes. For the message 9 3 0 0, two bytes are left
            // after the count, and 3 > 2 / 2 throws.
            if (n > left() / 2)
                throw CodecError("map length exceeds the message");
            EncodableMap map;
            for (size_t i = 0; i < n; ++i) {
                EncodableValue key = value(depth + 1);
                EncodableValue item = value(depth + 1);
                // emplace refuses a key the map already holds under operator<, so a repeated key
                // fails the message instead of overwriting the earlier entry.
                if (!map.emplace(std::move(key), std::move(item)).second)
                    throw CodecError("duplicate map key");
            }
            return EncodableValue(std::move(map));
        }
        default:
            throw CodecError("unknown value tag " + std::to_string(tag));
        }
    }

private:
    void need(size_t n) const
    {
        if (n > left())
            throw CodecError("message truncated");
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

// Reals are ordered with every NaN after all numbers and equal to any other NaN, so a
// map keyed by reals stays a valid ordering: a NaN key neither collides with nor hides
// the others.
static bool realLess(double x, double y)
{
    // With y NaN, x is less only when it is a number; with x NaN and y a number, the second line
    // gives false. realLess(1.0, NaN) is true, while realLess(NaN, 1.0) and realLess(NaN, NaN) are
    // both false.
    if (std::isnan(y))
        return !std::isnan(x);
    return !std::isnan(x) && x < y;
}

// Two values of different kinds are never equal; values of the same kind are compared with the
// same rules as operator<.
bool operator==(const EncodableValue &a, const EncodableValue &b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else if constexpr (std::is_same_v<T, double>)
                return !realLess(x, b.get<T>()) && !realLess(b.get<T>(), x);
            else
                return x == b.get<T>();
        },
        a.variant());
}

bool operator<(const EncodableValue &a, const EncodableValue &b)
{
    // Values of different kinds order by their position in the variant, so every null sorts before
    // every bool.
    if (a.index() != b.index())
        return a.index() < b.index();
    return std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, EncodableList> || std::is_same_v<T, EncodableMap>) {
                const T &y = b.get<T>();
                // Containers compare element by element, and a shorter list that is a prefix of a
                // longer one sorts first.
                return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
            } else if constexpr (std::is_same_v<T, double>) {
                return realLess(x, b.get<T>());
            } else {
                return x < b.get<T>();
            }
        },
        a.variant());
}

const char *kindName(const EncodableValue &value)
{
    // The array is indexed by variant position, so its order has to follow the alternatives of
    // EncodableValue's variant.
    static const char *const names[] = {"null", "bool", "int32", "int64", "double", "string", "bytes", "list", "map"};
    return names[value.index()];
}

ByteArray StandardCodec::encode(const EncodableValue &value)
{
    ByteArray out;
    encodeValue(out, value, 0);
    return out;
}

// Exactly one value has to fill the whole input. An empty input throws "message truncated" from
// the first byte() call.
EncodableValue StandardCodec::decode(const uint8_t *data, size_t size)
{
    Reader reader(data, size);
    EncodableValue value = reader.value(0);
    if (!reader.atEnd())
        throw CodecError("bytes after the last value");
    return value;
}

const StandardMethodCodec &StandardMethodCodec::instance()
{
    // The function-local static is built on first use, and C++ makes that initialization happen
    // once even when several threads call this.
    static const StandardMethodCodec codec;
    return codec;
}

ByteArray StandardMethodCodec::encodeMethodCall(const std::string &method, const EncodableValue &arguments) const
{
    ByteArray out;
    // A call carries no envelope byte: it is the method name as a text value followed by the
    // arguments, each at depth 0.
    encodeValue(out, EncodableValue(method), 0);
    encodeValue(out, arguments, 0);
    return out;
}

MethodCallMessage StandardMethodCodec::decodeMethodCall(const uint8_t *data, size_t size) const
{
    Reader reader(data, size);
    EncodableValue name = reader.value(0);
    // The name is checked before the arguments are parsed, so a non-text name throws without
    // reading the rest of the message.
    const auto *method = name.getIf<std::string>();
    if (!method)
        throw CodecError("method name is not a text");
    EncodableValue arguments = reader.value(0);
    if (!reader.atEnd())
        throw CodecError("bytes after the method call");
    return {*method, std::move(arguments)};
}

ByteArray StandardMethodCodec::encodeSuccess(const EncodableValue &value) const
{
    // Brace initialization gives a one-byte vector holding 0, the success marker, which the value
    // then follows.
    ByteArray out{0};
    encodeValue(out, value, 0);
    return out;
}

ByteArray StandardMethodCodec::encodeError(const std::string &code, const std::optional<std::string> &message,
                                           const EncodableValue &details) const
{
    // Error replies start with 1, followed by the code, the message or a null when there is none,
    // and the details.
    ByteArray out{1};
    encodeValue(out, EncodableValue(code), 0);
    encodeValue(out, message ? EncodableValue(*message) : EncodableValue(), 0);
    encodeValue(out, details, 0);
    return out;
}

ReplyEnvelope StandardMethodCodec::decodeReply(const uint8_t *data, size_t size) const
{
    ReplyEnvelope reply;
    // A default ReplyEnvelope already has kind NotImplemented, the same thing
    // encodeNotImplemented's empty output stands for.
    if (size == 0)
        return reply; // not implemented
    Reader reader(data, size);
    const uint8_t kind = reader.byte();
    if (kind == 0) {
        reply.kind = ReplyEnvelope::Kind::Success;
        reply.value = reader.value(0);
    } else if (kind == 1) {
        reply.kind = ReplyEnvelope::Kind::Error;
        EncodableValue code = reader.value(0);
        if (!code.is<std::string>())
            throw CodecError("error code is not a text");
        reply.errorCode = code.get<std::string>();
        // A null message leaves errorMessage empty, so decoding keeps the difference between a
        // missing message and an empty text.
        EncodableValue message = reader.value(0);
        if (const auto *text = message.getIf<std::string>())
            reply.errorMessage = *text;
        else if (!message.isNull())
            throw CodecError("error message is neither text nor null");
        reply.errorDetails = reader.value(0);
    } else {
        throw CodecError("unknown reply envelope " + std::to_string(kind));
    }
    // This check also covers the success branch, so a value followed by extra bytes throws.
    if (!reader.atEnd())
        throw CodecError("bytes after the reply");
    return reply;
}

} // namespace plugin_api
