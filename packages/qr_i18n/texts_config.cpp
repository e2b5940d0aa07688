#include "qr_i18n/text_tables.h"

// The configuration page, its tabs and the parameter groups.
std::span<const TextEntry> configTexts()
{
    static const TextEntry entries[] = {
        {"Read-only: %1 could not be read", "Schreibgeschützt: %1 konnte nicht gelesen werden"},
        {"unknown unit (%1)", "unbekannte Einheit (%1)"},
        {"Nothing to save: the value could not be read. Enter a value first.",
         "Nichts zu speichern: Der Wert konnte nicht gelesen werden. Bitte zuerst einen Wert eingeben."},
        {"The text is longer than %1 bytes.", "Der Text ist länger als %1 Bytes."},
        {"The unit of %1 could not be read. Nothing was written.",
         "Die Einheit von %1 konnte nicht gelesen werden. Es wurde nichts geschrieben."},
        {"The sensor's unit of %1 has changed. Collapse and open the section again.",
         "Die Einheit von %1 im Sensor hat sich geändert. Bitte den Abschnitt schließen und wieder öffnen."},
        {"The sensor did not accept the value.", "Der Sensor hat den Wert nicht übernommen."},
        {"Saving failed: %1", "Speichern fehlgeschlagen: %1"},
        {"Reading from the sensor...", "Lese vom Sensor..."},
        {"Reading from the sensor failed: %1", "Lesen vom Sensor fehlgeschlagen: %1"},
        {"Save %1", "%1 speichern"},
        {"Unit of %1", "Einheit von %1"},
        {"Max. %1 characters", "Max. %1 Zeichen"},
        {"(not read)", "(nicht gelesen)"},
        {"The value could not be read.", "Der Wert konnte nicht gelesen werden."},
        {"Unknown value (%1)", "Unbekannter Wert (%1)"},
        {"Gas selection", "Gasauswahl"},
        {"Zero point", "Nullpunkt"},
        {"Average values", "Mittelwerte"},
        {"Calibration date", "Kalibrierdatum"},
        {"Sensor is not selected.", "Kein Sensor ausgewählt."},
        {"The gas could not be read.", "Das Gas konnte nicht gelesen werden."},
        {"The sensor's gas table has no entry \"Air\" for this gas.",
         "Die Gastabelle des Sensors hat keinen Eintrag \"Air\" für dieses Gas."},
        {"The sensor did not accept the gas.", "Der Sensor hat das Gas nicht übernommen."},
        {"The averaging time could not be read.", "Die Mittelungszeit konnte nicht gelesen werden."},
        {"Value must be between %1 and %2.", "Der Wert muss zwischen %1 und %2 liegen."},
        {"Waiting for the running read to end...", "Warte auf das Ende des laufenden Lesens..."},
        {"The flow unit is not known: the measuring range cannot be checked.",
         "Die Durchflusseinheit ist unbekannt: Der Messbereich kann nicht geprüft werden."},
        {"Value must be ≥ ", "Mindestwert: "},
        {"Value must be ≤ ", "Höchstwert: "},
        {"Jump To Section", "Zu Abschnitt springen"},
        {"This page shows no sections to jump to yet.", "Diese Seite zeigt noch keine Abschnitte zum Springen."},
    };
    return entries;
}
