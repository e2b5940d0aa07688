#pragma once

#include <QString>

#include <optional>
#include <span>

// Turns a text from a definition file into an enumeration value by its label:
// the first value whose label equals the text exactly, or none.
// `labelOf` maps a value to its label text.
template<typename E, typename LabelFn>
std::optional<E> enumFromLabel(std::span<const E> values, const QString &text, LabelFn labelOf)
{
    for (const E &v : values) {
        if (labelOf(v) == text)
            return v;
    }
    return std::nullopt;
}
