#include "qr_i18n/text_tables.h"

// The Expert tab and its controls (calibration date, offsets and factors, keypad, restart
// and factory reset) and the password control of the Settings tab.
std::span<const TextEntry> expertTexts()
{
    static const TextEntry entries[] = {
        // Every text of this area reads English in both languages; the empty first row
        // only keeps the array from being empty and is not part of the table.
        {"", ""},
    };
    return std::span<const TextEntry>(entries).subspan(1);
}
