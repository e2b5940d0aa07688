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
    // The notice of a connection that went down by itself.
    {"The connection to the sensor was lost.", "Die Verbindung zum Sensor wurde unterbrochen."},
    {"Connection lost", "Verbindung unterbrochen"},
    // Language choice and settings page.
    {"Change Language", "Sprache ändern"},
    {"Language", "Sprache"},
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
    // Password manager page and its backup dialogs (app/pages/password_manager).
    {"Back", "Zurück"},
    {"Enter: show password, F2: change password, Delete: remove password",
     "Eingabe: Passwort anzeigen, F2: Passwort ändern, Entf: Passwort entfernen"},
    {"Export", "Exportieren"},
    {"Import", "Importieren"},
    {"Backup passphrase", "Passphrase der Sicherung"},
    {"Repeat passphrase", "Passphrase wiederholen"},
    {"The backup is encrypted with a passphrase of at least %1 characters. Keep it safe: the backup cannot be "
     "imported without it.",
     "Die Sicherung wird mit einer Passphrase aus mindestens %1 Zeichen verschlüsselt. Bewahren Sie sie gut auf: "
     "Ohne sie lässt sich die Sicherung nicht importieren."},
    {"This backup is encrypted. Enter the passphrase it was exported with.",
     "Diese Sicherung ist verschlüsselt. Geben Sie die Passphrase ein, mit der sie exportiert wurde."},
    {"Enter the backup passphrase.", "Geben Sie die Passphrase der Sicherung ein."},
    {"The passphrase must have at least %1 characters.", "Die Passphrase muss mindestens %1 Zeichen haben."},
    {"The passphrases do not match.", "Die Passphrasen stimmen nicht überein."},
    // Gateway scan page (app/pages/ble_scan).
    {"Search Devices", "Geräte suchen"},
    {"Search", "Suchen"},
    {"Stop", "Stopp"},
    {"Close", "Schließen"},
    {"Found gateways", "Gefundene Gateways"},
    {"Unnamed Device", "Unbenanntes Gerät"},
    {"Address: ", "Adresse: "},
    {"already connected", "bereits verbunden"},
    {"Scanning", "Suche läuft"},
    {"Not scanning", "Keine Suche"},
    {"Scanning...", "Suche läuft..."},
    {"Preparing the scan...", "Suche wird vorbereitet..."},
    {"Connecting to sensor...", "Verbindung zum Sensor wird hergestellt..."},
    {"Looking for gateways nearby...", "Gateways in der Nähe werden gesucht..."},
    {"No gateways found. Press Search to scan again.",
     "Keine Gateways gefunden. Drücken Sie Suchen, um erneut zu suchen."},
    {"Bluetooth is disabled. Please enable Bluetooth to scan for devices.",
     "Bluetooth ist ausgeschaltet. Bitte schalten Sie Bluetooth ein, um nach Geräten zu suchen."},
    {"The scan could not be started (gateway state: %1). Press Search to try again.",
     "Die Suche konnte nicht gestartet werden (Gateway-Zustand: %1). Drücken Sie Suchen, um es erneut zu versuchen."},
    {"The scan could not be started: %1", "Die Suche konnte nicht gestartet werden: %1"},
};
} // namespace

std::span<const TextEntry> shellTexts()
{
    return std::span<const TextEntry>(kTexts).subspan(1);
}
