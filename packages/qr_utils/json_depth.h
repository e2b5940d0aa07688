#pragma once

#include "qr_utils/json_bounded.h"
#include "qr_utils/errors.h"

#include <nlohmann/json.hpp>

#include <string>

// The bounded JSON parser of json_bounded.h with the program's error types.

class JsonDepthError : public Exception {
public:
    using Exception::Exception;
};

// Parses text into BasicJson (nlohmann::json or ordered_json); more than maxDepth levels of
// arrays and objects raise JsonDepthError, malformed text raises nlohmann's parse_error.
template<typename BasicJson, typename Iterator>
BasicJson parseJsonBounded(Iterator first, Iterator last, int maxDepth = kMaxJsonDepth)
{
    try {
        return parseJsonWithin<BasicJson>(first, last, maxDepth);
    } catch (const JsonTooDeep &e) {
        throw JsonDepthError(QString::fromUtf8(e.what()));
    }
}

// As parseJsonBounded, for callers that test is_discarded(): malformed or too deeply
// nested text gives a discarded value, and *why (when given) says which.
template<typename BasicJson, typename Iterator>
BasicJson parseJsonBoundedOrDiscarded(Iterator first, Iterator last, QString *why = nullptr,
                                      int maxDepth = kMaxJsonDepth)
{
    std::string reason;
    BasicJson value = parseJsonWithinOrDiscarded<BasicJson>(first, last, why ? &reason : nullptr, maxDepth);
    if (why && value.is_discarded())
        *why = QString::fromStdString(reason);
    return value;
}

template<typename BasicJson>
BasicJson parseJsonBoundedOrDiscarded(const std::string &text, QString *why = nullptr, int maxDepth = kMaxJsonDepth)
{
    return parseJsonBoundedOrDiscarded<BasicJson>(text.begin(), text.end(), why, maxDepth);
}
