#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Values of the standard method codec, as both sides of a channel hold them.
// Plain C++ (no Qt) so that native plug-ins can use it; the host converts to QVariant.
namespace plugin_api {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using ByteArray = std::vector<uint8_t>;

using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, ByteArray, EncodableList, EncodableMap>;

// One value: null, truth value, 32-bit or 64-bit signed integer, double, UTF-8 text,
// byte array, list or map. Ordered, so that any value may be a map key. The variant is
// held as a member: deriving from it would make C++20's comparison of recursive
// variants depend on itself.
class EncodableValue {
public:
    EncodableValue() = default;
    EncodableValue(const char *text) : m_value(std::string(text)) {}
    template<typename T>
        requires(!std::is_same_v<std::decay_t<T>, EncodableValue> && std::is_constructible_v<EncodableVariant, T &&>)
    EncodableValue(T &&value) : m_value(std::forward<T>(value))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    size_t index() const { return m_value.index(); }

    template<typename T>
    bool is() const
    {
        return std::holds_alternative<T>(m_value);
    }

    // Pointer to the value when it is of kind T, else nullptr.
    template<typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&m_value);
    }

    // The value of kind T; throws std::bad_variant_access for another kind.
    template<typename T>
    const T &get() const
    {
        return std::get<T>(m_value);
    }

    const EncodableVariant &variant() const { return m_value; }

    friend bool operator==(const EncodableValue &a, const EncodableValue &b);
    friend bool operator<(const EncodableValue &a, const EncodableValue &b);

private:
    EncodableVariant m_value;
};

// The name of a value's kind, for messages ("null", "bool", "int32", ...).
const char *kindName(const EncodableValue &value);

} // namespace plugin_api
