#include "qr_i18n/text_tables.h"

// German texts of the live-value pages. "%1" marks the value a page fills in with
// QString::arg.
namespace {
const TextEntry kTexts[] = {
    {"", ""},
    // Actuals page: value tabs (first reads that failed, the unit choice of a tile).
    {"Reading the sensor failed: %1", "Lesen des Sensors fehlgeschlagen: %1"},
    {"Retry", "Erneut versuchen"},
    {"Unit", "Einheit"},
};
} // namespace

std::span<const TextEntry> valuesTexts()
{
    return std::span<const TextEntry>(kTexts).subspan(1);
}
