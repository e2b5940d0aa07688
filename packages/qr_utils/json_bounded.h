#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// JSON from outside the program (gateway answers and configuration, definition and
// catalogue files, register maps, password backups, the download server's answer) is
// parsed with a bound on its nesting: every later walk over a value (copy, compare,
// serialise) recurses once per level, so a deeply nested text would overflow the stack.
inline constexpr int kMaxJsonDepth = 64;

class JsonTooDeep : public std::runtime_error {
public:
    explicit JsonTooDeep(int maxDepth)
        : std::runtime_error("JSON nested deeper than " + std::to_string(maxDepth) + " levels")
    {
    }
};

// Parses text into BasicJson (nlohmann::json or ordered_json); more than maxDepth levels of
// arrays and objects raise JsonTooDeep, malformed text raises nlohmann's parse_error.
template<typename BasicJson, typename Iterator>
BasicJson parseJsonWithin(Iterator first, Iterator last, int maxDepth = kMaxJsonDepth)
{
    return BasicJson::parse(first, last, [maxDepth](int depth, typename BasicJson::parse_event_t event, BasicJson &) {
        if (depth >= maxDepth
            && (event == BasicJson::parse_event_t::object_start || event == BasicJson::parse_event_t::array_start))
            throw JsonTooDeep(maxDepth);
        return true;
    });
}

// As parseJsonWithin, for callers that test is_discarded(): malformed or too deeply nested
// text gives a discarded value.
template<typename BasicJson, typename Iterator>
BasicJson parseJsonWithinOrDiscarded(Iterator first, Iterator last, std::string *why = nullptr,
                                     int maxDepth = kMaxJsonDepth)
{
    try {
        return parseJsonWithin<BasicJson>(first, last, maxDepth);
    } catch (const std::exception &e) { // JsonTooDeep or nlohmann's exceptions
        if (why)
            *why = e.what();
    }
    return BasicJson(BasicJson::value_t::discarded);
}

template<typename BasicJson>
BasicJson parseJsonWithinOrDiscarded(const std::string &text, std::string *why = nullptr,
                                     int maxDepth = kMaxJsonDepth)
{
    return parseJsonWithinOrDiscarded<BasicJson>(text.begin(), text.end(), why, maxDepth);
}
