/*
 * Holds the German renderings of the firmware update page's English texts and hands them out as a
 * span over a static array, so the span stays valid for the whole process. Entries with "%1" keep
 * the placeholder, letting the page fill in the device or version after translating.
 */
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
    {"This update cannot be stopped.", "Dieses Update kann nicht abgebrochen werden."},
    {"Update running", "Update läuft"},
    {"A firmware update is running. It goes on when you leave this page, and the page shows it again when you "
     "come back. Leave the page?",
     "Ein Firmware-Update läuft. Es läuft weiter, wenn Sie diese Seite verlassen, und die Seite zeigt es wieder, "
     "wenn Sie zurückkommen. Seite verlassen?"},
    {"Leave", "Verlassen"},
    {"Stay", "Bleiben"},
};

} // namespace

std::span<const TextEntry> updateTexts()
{
    return kUpdateTexts;
}
