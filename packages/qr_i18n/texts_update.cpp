#include "qr_i18n/text_tables.h"

namespace {

const TextEntry kUpdateTexts[] = {
    // The sensor update page.
    {"Firmware File", "Firmware-Datei"},
    {"Sensor Info", "Sensor-Info"},
    {"Firmware Info", "Firmware-Info"},
    {"Open Update File", "Update-Datei öffnen"},
    {"Device: %1", "Gerät: %1"},
    {"SW-Version: %1", "SW-Version: %1"},
    {"Reading the file...", "Datei wird gelesen..."},
    {"This update cannot be stopped.", "Dieses Update kann nicht abgebrochen werden."},
};

} // namespace

std::span<const TextEntry> updateTexts()
{
    return kUpdateTexts;
}
