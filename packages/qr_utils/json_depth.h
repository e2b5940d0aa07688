#pragma once

#include "qr_utils/errors.h"

#include <nlohmann/json.hpp>

#include <string>

// JSON from outside the program (gateway answers, definition and catalogue files) is
// parsed with a bound on its nesting: every later walk over a value (copy, compare,
// serialise) recurses once per level, so a deeply nested text would overflow the stack.
inline constexpr int kMaxJsonDepth = 64;

class JsonDepthError : public Exception {
public:
    using Exception::Exception;
};

// Parses text into BasicJson (nlohmann::json or ordered_json); more than maxDepth levels of
// arrays and objects raise JsonDepthError, malformed text raises nlohmann's parse_error.
template<typename BasicJson, typename Iterator>
BasicJson parseJsonBounded(Iterator first, Iterator last, int maxDepth = kMaxJsonDepth)
{
    return BasicJson::parse(first, last, [maxDepth](int depth, typename BasicJson::parse_event_t event, BasicJson &) {
        if (depth >= maxDepth
            && (event == BasicJson::parse_event_t::object_start || event == BasicJson::parse_event_t::array_start))
            throw JsonDepthError(QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth));
        return true;
    });
}

// As parseJsonBounded, for callers that test is_discarded(): malformed or too deeply
// nested text gives a discarded value, and *why (when given) says which.
template<typename BasicJson>
BasicJson parseJsonBoundedOrDiscarded(const std::string &text, QString *why = nullptr, int maxDepth = kMaxJsonDepth)
{
    try {
        return parseJsonBounded<BasicJson>(text.begin(), text.end(), maxDepth);
    } catch (const JsonDepthError &e) {
        if (why)
            *why = e.message();
    } catch (const typename BasicJson::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
    }
    return BasicJson(BasicJson::value_t::discarded);
}
