#include "qr_i18n/text_tables.h"

// German texts of the live-value pages. "%1" marks the value a page fills in with
// QString::arg.
namespace {
const TextEntry kTexts[] = {
    // Every text of this area reads English in both languages; the empty first row
    // only keeps the array from being empty and is not part of the table.
    {"", ""},
};
} // namespace

std::span<const TextEntry> valuesTexts()
{
    return std::span<const TextEntry>(kTexts).subspan(1);
}
