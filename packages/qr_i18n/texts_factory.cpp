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
    // The factory forms.
    {"Factory Forms", "Werksformulare"},
    {"Form", "Formular"},
    {"This form sends nothing to the sensor and reads nothing from it: its buttons only write a line "
     "to the program's console output.",
     "Dieses Formular sendet nichts an den Sensor und liest nichts von ihm: Seine Schaltflächen schreiben nur "
     "eine Zeile in die Konsolenausgabe des Programms."},
    {"Nothing is read from the attached sensor: the form shows fixed values.",
     "Vom angeschlossenen Sensor wird nichts gelesen: Das Formular zeigt feste Werte."},
    {"These buttons do nothing: nothing is saved or cleared, on the sensor or in this program.",
     "Diese Schaltflächen tun nichts: Weder auf dem Sensor noch in diesem Programm wird etwas gespeichert oder "
     "gelöscht."},
    {"\"Chg.\" only changes what this form shows: nothing is sent to the sensor.",
     "„Chg.“ ändert nur, was dieses Formular zeigt: An den Sensor wird nichts gesendet."},
    {"This form reads nothing from the sensor and sends nothing to it; \"Clear\" clears nothing "
     "on the sensor, it only redraws the form.",
     "Dieses Formular liest nichts vom Sensor und sendet nichts an ihn; „Clear“ löscht nichts auf dem Sensor, "
     "es zeichnet nur das Formular neu."},
    {"none set", "keiner gesetzt"},
    {"No range type is set: the calibration type is %1.", "Kein Bereichstyp gesetzt: Der Kalibriertyp ist %1."},
    // The factory page.
    {"This program has no factory form for the feature \"%1\".",
     "Für die Funktion „%1“ hat dieses Programm kein Werksformular."},
};

} // namespace

std::span<const TextEntry> factoryTexts()
{
    return kFactoryTexts;
}
