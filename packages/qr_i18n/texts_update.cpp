#include "qr_i18n/text_tables.h"

namespace {
const TextEntry kTexts[] = {
    {"", ""},
};
} // namespace

std::span<const TextEntry> updateTexts()
{
    return std::span<const TextEntry>(kTexts).subspan(1);
}
