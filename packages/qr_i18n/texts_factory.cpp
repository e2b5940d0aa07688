#include "qr_i18n/text_tables.h"

namespace {

const TextEntry kFactoryTexts[] = {
    // The register tool.
    {"Add register", "Register hinzufügen"},
    {"Edit register", "Register bearbeiten"},
    {"Delete register", "Register löschen"},
    {"Delete the register \"%1\"?", "Das Register „%1“ löschen?"},
    {"No Modbus registers configured.", "Keine Modbus-Register angelegt."},
    {"Address: %1", "Adresse: %1"},
    {"Type: %1", "Typ: %1"},
    {"Access: %1", "Zugriff: %1"},
    {"Value", "Wert"},
    {"Value: ", "Wert: "},
    {"Read", "Lesen"},
    {"Write", "Schreiben"},
    {"Read/Write", "Lesen/Schreiben"},
    {"Use Parameter ID", "Parameter-ID verwenden"},
    {"Parameter ID", "Parameter-ID"},
    {"Select parameter ID", "Parameter-ID auswählen"},
    {"Search parameter ID", "Parameter-ID suchen"},
    {"No matching parameter ID", "Keine passende Parameter-ID"},
    {"Name / Description", "Name / Beschreibung"},
    {"Modbus address", "Modbus-Adresse"},
    {"Length (words)", "Länge (Wörter)"},
    {"Data type", "Datentyp"},
    {"Value format", "Wertformat"},
    {"Access", "Zugriff"},
    {"Standard", "Standard"},
    {"Version (uint32)", "Version (uint32)"},
    {"Date (uint32)", "Datum (uint32)"},
    {"Locked (float)", "Gesperrt (float)"},
    {"Cancel", "Abbrechen"},
    {"Save", "Speichern"},
    {"Delete", "Löschen"},
    {"Correct the marked fields before saving.", "Bitte die markierten Felder vor dem Speichern korrigieren."},
    {"Read successful.", "Lesen erfolgreich."},
    {"Write successful.", "Schreiben erfolgreich."},
    {"No value received.", "Kein Wert empfangen."},
    {"Writing Locked (float) registers is not supported.", "Gesperrte (float) Register können nicht geschrieben werden."},
    // The factory forms as pages (their titles).
    {"Modbus Register Tool", "Modbus-Register-Tool"},
    {"Normcurve Writer", "Normkurven-Writer"},
};

} // namespace

std::span<const TextEntry> factoryTexts()
{
    return kFactoryTexts;
}
