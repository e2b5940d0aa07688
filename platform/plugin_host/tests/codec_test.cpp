/*
 * Tests the standard codec and the QVariant conversion. A table of every kind, including integer
 * limits, special doubles, values on both sides of each size-prefix boundary and nesting at the
 * depth limit, has to survive a round trip, and shortened encodings of it have to be rejected.
 * Further tests pin exact wire bytes, feed hand-built malformed messages, check real-valued map
 * keys including NaN, enforce the depth limit in both directions, round-trip the call and reply
 * envelopes, and convert values to and from QVariant. sameValue compares doubles by their bits, so
 * the sign of zero is checked too.
 */
#include "plugin_host/method_channel.h"
#include "plugin_host/standard_codec.h"
#include "plugin_host/variant_conversion.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>
#include <cstring>
#include <limits>

using namespace plugin_api;

namespace {

// Wraps an int32 in depth single-element lists. nested(kMaxDepth) puts the int exactly at depth
// kMaxDepth, the deepest value encode accepts.
EncodableValue nested(int depth)
{
    EncodableValue v(int32_t(7));
    for (int i = 0; i < depth; ++i)
        v = EncodableValue(EncodableList{v});
    return v;
}

struct RoundTripCase {
    const char *name;
    EncodableValue value;
};

// The text cases 253/254 and 65535/65536 each sit on either side of a change in size-prefix form,
// from one byte to 16 bits and from 16 bits to 32 bits.
std::vector<RoundTripCase> roundTripCases()
{
    EncodableMap map;
    map.emplace(EncodableValue("text"), EncodableValue("ä€𝄞"));
    map.emplace(EncodableValue(int32_t(5)), EncodableValue(EncodableList{EncodableValue(), EncodableValue(true)}));
    map.emplace(EncodableValue("inner"), EncodableValue(EncodableMap{{EncodableValue("b"), EncodableValue(ByteArray{0, 255})}}));
    return {
        {"null", EncodableValue()},
        {"true", EncodableValue(true)},
        {"false", EncodableValue(false)},
        {"int32 zero", EncodableValue(int32_t(0))},
        {"int32 -1", EncodableValue(int32_t(-1))},
        {"int32 min", EncodableValue(std::numeric_limits<int32_t>::min())},
        {"int32 max", EncodableValue(std::numeric_limits<int32_t>::max())},
        {"int64 small stays int64", EncodableValue(int64_t(1))},
        {"int64 min", EncodableValue(std::numeric_limits<int64_t>::min())},
        {"int64 max", EncodableValue(std::numeric_limits<int64_t>::max())},
        {"int64 just above int32", EncodableValue(int64_t(2147483648LL))},
        {"double", EncodableValue(1.5)},
        {"double negative zero", EncodableValue(-0.0)},
        {"double infinity", EncodableValue(std::numeric_limits<double>::infinity())},
        {"double smallest", EncodableValue(std::numeric_limits<double>::denorm_min())},
        {"empty text", EncodableValue(std::string())},
        {"unicode text", EncodableValue("Grüße €𝄞")},
        {"text 253", EncodableValue(std::string(253, 'a'))},
        {"text 254", EncodableValue(std::string(254, 'b'))},
        {"text 65535", EncodableValue(std::string(65535, 'c'))},
        {"text 65536", EncodableValue(std::string(65536, 'd'))},
        {"text with NUL", EncodableValue(std::string("a\0b", 3))},
        {"empty bytes", EncodableValue(ByteArray{})},
        {"bytes 300", EncodableValue(ByteArray(300, 0xA5))},
        {"bytes 70000", EncodableValue(ByteArray(70000, 0x5A))},
        {"empty list", EncodableValue(EncodableList{})},
        {"long list", EncodableValue(EncodableList(1000, EncodableValue(int64_t(-3))))},
        {"empty map", EncodableValue(EncodableMap{})},
        {"mixed nested map", EncodableValue(map)},
        {"nesting at the limit", nested(StandardCodec::kMaxDepth)},
    };
}

bool sameValue(const EncodableValue &a, const EncodableValue &b)
{
    // Kind by kind; doubles by bits so that -0.0 and 0.0 differ.
    if (a.index() != b.index())
        return false;
    if (const auto *d = a.getIf<double>()) {
        const double e = b.get<double>();
        return std::memcmp(d, &e, sizeof e) == 0;
    }
    // Every other kind falls back to operator==, where a NaN equals any NaN.
    return a == b;
}

} // namespace

TEST(StandardCodec, EveryKindSurvivesARoundTripWithItsKind)
{
    for (const auto &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const ByteArray bytes = StandardCodec::encode(c.value);
        EXPECT_TRUE(sameValue(StandardCodec::decode(bytes), c.value));
    }
}

TEST(StandardCodec, EveryShorterPrefixIsRejectedAsTruncated)
{
    for (const auto &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const ByteArray bytes = StandardCodec::encode(c.value);
        // Long values: their first bytes and the bytes just before the end are enough.
        for (size_t n = 0; n < bytes.size(); ++n) {
            // This keeps the prefixes at the start and at the end. For a 65541-byte encoding, n
            // runs from 0 to 300 and then from 65241 to 65540.
            if (n > 300 && n < bytes.size() - 300)
                n = bytes.size() - 300;
            EXPECT_THROW(StandardCodec::decode(bytes.data(), n), CodecError) << "prefix " << n;
        }
    }
}

TEST(StandardCodec, WireBytesOfFixedWidthsAndSizes)
{
    // The tag 3 is followed by the two's complement of -2, least significant byte first.
    EXPECT_EQ(StandardCodec::encode(EncodableValue(int32_t(-2))), (ByteArray{3, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(StandardCodec::encode(EncodableValue(int64_t(1))), (ByteArray{4, 1, 0, 0, 0, 0, 0, 0, 0}));
    const ByteArray t253 = StandardCodec::encode(EncodableValue(std::string(253, 'x')));
    EXPECT_EQ((ByteArray{t253[0], t253[1]}), (ByteArray{6, 253}));
    const ByteArray t254 = StandardCodec::encode(EncodableValue(std::string(254, 'x')));
    // A length of 254 no longer fits in one byte, so the 254 marker is followed by FE 00.
    EXPECT_EQ((ByteArray{t254[0], t254[1], t254[2], t254[3]}), (ByteArray{6, 254, 254, 0}));
    const ByteArray t65536 = StandardCodec::encode(EncodableValue(std::string(65536, 'x')));
    // A length of 65536 needs the 32-bit form: marker 255, then 00 00 01 00.
    EXPECT_EQ((ByteArray{t65536[0], t65536[1], t65536[2], t65536[3], t65536[4], t65536[5]}),
              (ByteArray{6, 255, 0, 0, 1, 0}));
}

TEST(StandardCodec, MalformedInputIsRejected)
{
    struct Case {
        const char *name;
        ByteArray bytes;
    };
    // Each case breaks a different check: a 32-bit text size with one byte left, a 16-bit byte
    // count of 16 with three bytes left, a list count far beyond the single remaining byte, three
    // map pairs in two bytes, and two entries keyed by the same one-character text.
    const std::vector<Case> cases = {
        {"empty message", {}},
        {"unknown tag", {42}},
        {"bytes after the value", {0, 0}},
        {"text longer than the message", {6, 255, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
        {"bytes longer than the message", {7, 254, 0x10, 0x00, 1, 2, 3}},
        {"list count beyond the message", {8, 255, 0x00, 0xCA, 0x9A, 0x3B, 0}},
        {"map count beyond the message", {9, 3, 0, 0}},
        {"duplicate map key", {9, 2, 6, 1, 'k', 0, 6, 1, 'k', 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(StandardCodec::decode(c.bytes), CodecError);
    }
}

TEST(StandardCodec, RealKeysIncludingNaNKeepEveryEntry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EncodableMap map;
    // Under realLess, NaN sorts after 2.0, -inf and 0.5, so all four keys stay distinct.
    for (double key : {nan, 2.0, -inf, 0.5})
        map.emplace(EncodableValue(key), EncodableValue(key == 2.0 ? int32_t(2) : int32_t(1)));
    ASSERT_EQ(map.size(), 4u) << "an in-memory map dropped a key";
    const EncodableValue decoded = StandardCodec::decode(StandardCodec::encode(EncodableValue(map)));
    const auto &back = decoded.get<EncodableMap>();
    EXPECT_EQ(back.size(), 4u);
    EXPECT_EQ(decoded, EncodableValue(map));
    EXPECT_EQ(back.at(EncodableValue(2.0)), EncodableValue(int32_t(2)));
    // NaN equals NaN under the map's ordering, so looking up a fresh NaN finds exactly one entry.
    EXPECT_EQ(back.count(EncodableValue(nan)), 1u);
}

TEST(StandardCodec, NestingBeyondTheLimitIsRejectedBothWays)
{
    EXPECT_THROW(StandardCodec::encode(nested(StandardCodec::kMaxDepth + 1)), CodecError);
    // A hand-built message of deep lists must not recurse without bound.
    ByteArray deep;
    // Each 8, 1 pair opens a list of one element, so decoding passes the depth limit and throws
    // long before it reaches the end.
    for (int i = 0; i < 100000; ++i) {
        deep.push_back(8);
        deep.push_back(1);
    }
    deep.push_back(0);
    EXPECT_THROW(StandardCodec::decode(deep), CodecError);
}

TEST(StandardMethodCodec, CallsAndRepliesRoundTrip)
{
    const auto &codec = StandardMethodCodec::instance();
    EncodableMap args{{EncodableValue("macAddress"), EncodableValue("AA:BB")}};
    const ByteArray call = codec.encodeMethodCall("connect", EncodableValue(args));
    const MethodCallMessage decoded = codec.decodeMethodCall(call.data(), call.size());
    EXPECT_EQ(decoded.method, "connect");
    EXPECT_EQ(decoded.arguments, EncodableValue(args));

    const ByteArray ok = codec.encodeSuccess(EncodableValue(int64_t(16842752)));
    const ReplyEnvelope success = codec.decodeReply(ok.data(), ok.size());
    EXPECT_EQ(success.kind, ReplyEnvelope::Kind::Success);
    EXPECT_EQ(success.value, EncodableValue(int64_t(16842752)));

    const ByteArray err = codec.encodeError("Error", std::string("Cant request file. "), EncodableValue());
    const ReplyEnvelope error = codec.decodeReply(err.data(), err.size());
    EXPECT_EQ(error.kind, ReplyEnvelope::Kind::Error);
    EXPECT_EQ(error.errorCode, "Error");
    EXPECT_EQ(error.errorMessage, std::optional<std::string>("Cant request file. "));
    EXPECT_TRUE(error.errorDetails.isNull());

    const ByteArray noMessage = codec.encodeError("Error", std::nullopt, EncodableValue());
    EXPECT_FALSE(codec.decodeReply(noMessage.data(), noMessage.size()).errorMessage.has_value());

    // Empty input means not implemented, so no byte is read from the null pointer.
    EXPECT_EQ(codec.decodeReply(nullptr, 0).kind, ReplyEnvelope::Kind::NotImplemented);

    // A lone int32 is a well-formed value but fails the method-name check.
    const ByteArray badName = StandardCodec::encode(EncodableValue(int32_t(1)));
    EXPECT_THROW(codec.decodeMethodCall(badName.data(), badName.size()), CodecError);
    const ByteArray badEnvelope{7};
    EXPECT_THROW(codec.decodeReply(badEnvelope.data(), badEnvelope.size()), CodecError);
    // The prefixes start at 1 because an empty reply is the valid not-implemented form.
    for (size_t n = 1; n < err.size(); ++n)
        EXPECT_THROW(codec.decodeReply(err.data(), n), CodecError) << "prefix " << n;
}

TEST(VariantConversion, KindsMapBothWays)
{
    QVariantMap map;
    map.insert("null", QVariant());
    map.insert("bool", true);
    map.insert("int32", int(-5));
    map.insert("int64", qlonglong(1) << 40);
    map.insert("double", 2.25);
    map.insert("text", QStringLiteral("Grüße"));
    map.insert("bytes", QByteArray("\x00\x01\xff", 3));
    map.insert("list", QVariantList{1, QStringLiteral("a")});
    map.insert("map", QVariantMap{{"k", qlonglong(3)}});

    // int becomes int32, qlonglong becomes int64 and QByteArray becomes bytes, and the round trip
    // has to restore those exact QMetaType kinds.
    const EncodableValue encoded = toEncodable(map);
    const auto &m = encoded.get<EncodableMap>();
    EXPECT_TRUE(m.at(EncodableValue("int32")).is<int32_t>());
    EXPECT_TRUE(m.at(EncodableValue("int64")).is<int64_t>());
    EXPECT_TRUE(m.at(EncodableValue("bytes")).is<ByteArray>());

    const QVariant back = toVariant(StandardCodec::decode(StandardCodec::encode(encoded)));
    const QVariantMap out = back.toMap();
    EXPECT_FALSE(out.value("null").isValid());
    EXPECT_EQ(out.value("int32").typeId(), QMetaType::Int);
    EXPECT_EQ(out.value("int64").typeId(), QMetaType::LongLong);
    EXPECT_EQ(out.value("bytes").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(out, map);

    // Unsigned 32-bit values travel as 64-bit integers, so they are never negative.
    EXPECT_EQ(toEncodable(QVariant(uint(4294967295u))), EncodableValue(int64_t(4294967295LL)));
}

TEST(VariantConversion, UnsupportedValuesAreRefused)
{
    // QDate has no encodable kind, 2^63 does not fit in int64, and a map with int keys cannot
    // become a QVariantMap, whose keys are strings.
    EXPECT_THROW(toEncodable(QVariant(QDate(2024, 1, 1))), CodecException);
    EXPECT_THROW(toEncodable(QVariant(qulonglong(1) << 63)), CodecException);
    EncodableMap intKeys{{EncodableValue(int32_t(1)), EncodableValue()}};
    EXPECT_THROW(toVariant(EncodableValue(intKeys)), CodecException);
}
