#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace pellix_sim {

// Reads a JSON value as the number type T only when T can hold it: an integer within
// T's range, or a finite real within it (a real with a fraction is cut as before).
// Out-of-range and non-finite numbers throw std::out_of_range instead of being
// truncated or cast with undefined result; other kinds convert as nlohmann does.
template<typename T>
T checkedNumber(const nlohmann::json &value, const std::string &what)
{
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    auto refuse = [&] { throw std::out_of_range(what + ": number out of range"); };
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        if constexpr (std::is_integral_v<T>) {
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                refuse();
        }
        return static_cast<T>(u);
    }
    if (value.is_number_integer()) {
        const auto i = value.get<int64_t>();
        if constexpr (std::is_integral_v<T>) {
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    refuse();
            } else if (i < static_cast<int64_t>(std::numeric_limits<T>::lowest())
                       || i > static_cast<int64_t>(std::numeric_limits<T>::max())) {
                refuse();
            }
        }
        return static_cast<T>(i);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d))
            refuse();
        if constexpr (std::is_integral_v<T>) {
            // Compared as reals: the bounds of 64-bit types are not exact reals, so the
            // upper bound is exclusive of 2^bits.
            const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
            if (std::trunc(d) < static_cast<double>(std::numeric_limits<T>::lowest()) || std::trunc(d) >= upper)
                refuse();
        } else if (std::abs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
            refuse();
        }
        return static_cast<T>(d);
    }
    return value.get<T>();
}

// The member key of an object as T, or the fallback when it is missing or null.
template<typename T>
T checkedNumberOr(const nlohmann::json &object, const char *key, T fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return checkedNumber<T>(*it, key);
}

} // namespace pellix_sim
