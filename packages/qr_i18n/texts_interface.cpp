#include "qr_i18n/text_tables.h"

// The Interface tab and its controls (Modbus RTU and TCP, Ethernet, display, M-Bus,
// Profibus, the bus value table).
std::span<const TextEntry> interfaceTexts()
{
    static const TextEntry entries[] = {
        // Every text of this area reads English in both languages; the empty first row
        // only keeps the array from being empty and is not part of the table.
        {"", ""},
    };
    return std::span<const TextEntry>(entries).subspan(1);
}
