#include "qr_i18n/text_tables.h"

// The configuration page, its tabs and the parameter groups.
std::span<const TextEntry> configTexts()
{
    static const TextEntry entries[] = {
        // Every text of this area reads English in both languages; the empty first row
        // only keeps the array from being empty and is not part of the table.
        {"", ""},
    };
    return std::span<const TextEntry>(entries).subspan(1);
}
