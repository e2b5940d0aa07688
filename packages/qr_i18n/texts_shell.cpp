#include "qr_i18n/text_tables.h"

// German texts of the application shell: main window and drawer, menu header,
// settings, about, support and the gateway password manager. Entries whose German
// text is the English one ("Connect", "Analysis", "Support", ...) have no row.
// "%1" marks the value a page fills in with QString::arg.
namespace {
const TextEntry kTexts[] = {
    {"", ""},
    // Drawer entries and page titles.
    {"Actuals", "Messwerte"},
    {"Configuration", "Konfiguration"},
    {"Settings", "Einstellungen"},
    {"About", "Über"},
    // Language choice and settings page.
    {"Change Language", "Sprache ändern"},
    {"Language", "Sprache"},
    // The restart button of the expert features.
    {"Restart", "Neu starten"},
    // Gateway password manager.
    {"Password Manager", "Passwortmanager"},
    {"Open Password Manager", "Passwortmanager öffnen"},
    {"Delete all passwords", "Alle Passwörter löschen"},
    {"Export passwords", "Passwörter exportieren"},
    {"Import passwords", "Passwörter importieren"},
    {"No stored Bluetooth passwords found.", "Keine gespeicherten Bluetooth-Passwörter gefunden."},
    {"Show password", "Passwort anzeigen"},
    {"Hide password", "Passwort ausblenden"},
    {"Change password", "Passwort ändern"},
    {"Remove password", "Passwort entfernen"},
    {"Stored password removed.", "Gespeichertes Passwort wurde entfernt."},
    {"Stored password could not be removed.", "Gespeichertes Passwort konnte nicht entfernt werden."},
    {"Remove Stored Password", "Gespeichertes Passwort entfernen"},
    {"Remove the stored password for %1?", "Gespeichertes Passwort für %1 entfernen?"},
    {"Remove", "Entfernen"},
    {"Stored password updated.", "Gespeichertes Passwort wurde aktualisiert."},
    {"Stored password could not be updated.", "Gespeichertes Passwort konnte nicht aktualisiert werden."},
    {"No password stored for this device.", "Für dieses Gerät ist kein Passwort gespeichert."},
    {"Stored Password", "Gespeichertes Passwort"},
    {"Imported %1 passwords.", "%1 Passwörter importiert."},
    {"Password import failed: %1", "Passwortimport fehlgeschlagen: %1"},
    {"Password backup saved: %1", "Passwortsicherung gespeichert: %1"},
    {"Password export failed: %1", "Passwortexport fehlgeschlagen: %1"},
    {"All stored passwords were deleted.", "Alle gespeicherten Passwörter wurden gelöscht."},
    {"The stored passwords could not be completely deleted.",
     "Die gespeicherten Passwörter konnten nicht vollständig gelöscht werden."},
    {"Delete all stored Bluetooth passwords?", "Alle gespeicherten Bluetooth-Passwörter löschen?"},
    {"Delete all", "Alle löschen"},
    {"Change Stored Password", "Gespeichertes Passwort ändern"},
    {"Password is required", "Passwort ist erforderlich"},
};
} // namespace

std::span<const TextEntry> shellTexts()
{
    return std::span<const TextEntry>(kTexts).subspan(1);
}
