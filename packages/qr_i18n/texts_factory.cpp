#include "qr_i18n/text_tables.h"

namespace {

const TextEntry kFactoryTexts[] = {
    // Every text of this area reads English in both languages; the empty first row
    // only keeps the array from being empty and is not part of the table.
    {"", ""},
};

} // namespace

std::span<const TextEntry> factoryTexts()
{
    return std::span<const TextEntry>(kFactoryTexts).subspan(1);
}
