#include "qr_i18n/text_tables.h"

// The Expert tab and its controls (calibration date, offsets and factors, keypad, restart
// and factory reset) and the password control of the Settings tab.
std::span<const TextEntry> expertTexts()
{
    static const TextEntry entries[] = {
        {"%1 is not available on this sensor", "%1 ist bei diesem Sensor nicht vorhanden"},
        {"Next Calibration Date", "Nächstes Kalibrierdatum"},
        {"Default", "Standard"},
        {"Save the next calibration date", "Nächstes Kalibrierdatum speichern"},
        {"The calibration dates could not be read from the sensor.",
         "Die Kalibrierdaten konnten nicht vom Sensor gelesen werden."},
        {"Nothing written: the calibration dates were not read from the sensor.",
         "Nichts geschrieben: Die Kalibrierdaten wurden nicht vom Sensor gelesen."},
        {"Nothing written: %1 was not read from the sensor; enter a value first.",
         "Nichts geschrieben: %1 wurde nicht vom Sensor gelesen; bitte zuerst einen Wert eingeben."},
        {"Nothing written: the sensor's unit of %1 could not be read.",
         "Nichts geschrieben: Die Einheit von %1 konnte nicht vom Sensor gelesen werden."},
        {"Nothing written: %1 must lie between %2 and %3.", "Nichts geschrieben: %1 muss zwischen %2 und %3 liegen."},
        {"Calibration sent to the sensor.", "Kalibrierung an den Sensor gesendet."},
        {"Nothing was sent: this sensor's keypad calibration cannot be set from here.",
         "Nichts gesendet: Die Tastenkalibrierung dieses Sensors kann hier nicht gesetzt werden."},
        {"Direction calibration is not available: nothing was sent to the sensor.",
         "Die Richtungskalibrierung ist nicht verfügbar: Es wurde nichts an den Sensor gesendet."},
        {"Reset to Factory Defaults", "Auf Werkseinstellungen zurücksetzen"},
        {"Reset Device settings to factory defaults.\n\nOnly press OK if you know the impact!!\nDevice will be reset! "
         "Please reconnect!",
         "Geräteeinstellungen auf Werkseinstellungen zurücksetzen.\n\nNur OK drücken, wenn die Auswirkungen bekannt "
         "sind!!\nDas Gerät wird zurückgesetzt! Bitte neu verbinden!"},
        {"OK", "OK"},
        {"Error", "Fehler"},
        {"Restarting sensor..", "Sensor wird neu gestartet.."},
        {"Sensor restarted!", "Sensor neu gestartet!"},
        {"Resetting device..", "Gerät wird zurückgesetzt.."},
        {"Device reset to factory defaults!", "Gerät auf Werkseinstellungen zurückgesetzt!"},
        {"Change Password", "Passwort ändern"},
        {"Current Password", "Aktuelles Passwort"},
        {"Enter your current password", "Aktuelles Passwort eingeben"},
        {"New Password", "Neues Passwort"},
        {"Enter new password (8-10 digits)", "Neues Passwort eingeben (8-10 Ziffern)"},
        {"Confirm New Password", "Neues Passwort bestätigen"},
        {"Confirm new password", "Neues Passwort bestätigen"},
        {"Must be 8 to 10 digits", "Muss 8 bis 10 Ziffern lang sein"},
        {"Only digits (0-9) allowed", "Nur Ziffern (0-9) erlaubt"},
        {"Passwords match", "Passwörter stimmen überein"},
        {"Passwords do not match", "Passwörter stimmen nicht überein"},
        {"Are you sure you want to change the password?", "Soll das Passwort wirklich geändert werden?"},
        {"Confirm", "Bestätigen"},
        {"Changing password...", "Passwort wird geändert..."},
        {"Password changed successfully!", "Passwort erfolgreich geändert!"},
        {"Password change sent, not confirmed by the gateway.",
         "Passwortänderung gesendet, vom Gateway nicht bestätigt."},
        {"Failed to change password. Please try again.",
         "Passwort konnte nicht geändert werden. Bitte erneut versuchen."},
    };
    return entries;
}
