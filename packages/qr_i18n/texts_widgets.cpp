#include "qr_i18n/text_tables.h"

// No entry of this area differs in German yet.
std::span<const TextEntry> widgetTexts()
{
    return {};
}
