"""Profiles of the sensors whose Settings tab the tests open, beside those of
sensor_profiles: the settings registers the shipped RQ definitions name (added to
the RQ310_330_v2 profile), a TH310 and a main unit.

Control commands: none of their own; "profile <name>" of sensor_profiles fills them.

Profiles:
  RQ310_330_v2     (extended) option board with the pressure board (34), the unit
                   registers 2000-2009, pipe diameter, system pressure, filter and
                   offsets (2010-2042), location text (60, 16 registers); the pressure
                   unit (2005) stays 0, a unit the options do not know
  TH310            code signature 1900552533: the TH-family humidity sensor
                   ("1900552533_en.json", "TH3xx_modbus.json")
  MainUnit         code signature 33333333 (16) and the same as sensor module
                   signature (54): the main unit ("33333333_en.json")
"""

import sensor_profiles


def _text(text, registers):
    return text.encode("utf-8").ljust(2 * registers, b" ").hex()


# Settings registers of the RQ register map the identity profile lacks.
RQ_SETTINGS = [
    ("hr", "uint16", 34, "32"),  # IdOptionboard: pressure board fitted (0x20)
    ("hr", "bytes", 60, _text("Compressor room", 16)),  # IdLocation
    ("hr", "uint16", 2000, "14"),  # IdUnitFlow: m³/h
    ("hr", "uint16", 2001, "10"),  # IdUnitVelocity: m/s
    ("hr", "uint16", 2003, "24"),  # IdUnitConsumption: m³
    ("hr", "uint16", 2006, "69"),  # IdUnitLength: mm
    ("hr", "uint16", 2007, "3"),  # IdUnitHumidity: %RH
    ("hr", "float32", 2010, "53.1"),  # IdPipeDiameter
    ("hr", "float32", 2016, "7000"),  # IdSysPress
    ("hr", "uint16", 2018, "60"),  # IdAvTime
    ("hr", "uint16", 2024, "1"),  # IdFilterType: low-pass
    ("hr", "uint16", 2025, "0"),  # IdPressTypRelAbs
    ("hr", "float32", 2034, "0.5"),  # IdTempOffset
    ("hr", "float32", 2036, "250"),  # IdLpRc
    ("hr", "float32", 2040, "0"),  # IdPressOffsetUser
    ("hr", "float32", 2042, "0"),  # IdHumidityOffsetUser
]

TH310 = sensor_profiles.identity(1900552533, 7654321, 10105, 1) + [
    ("hr", "uint16", 34, "32"),  # IdOptionboard
    ("hr", "bytes", 60, _text("Dryer outlet", 16)),  # IdLocation
    ("hr", "uint16", 2002, "1"),  # IdUnitTemp: °C
    ("hr", "uint16", 2005, "37"),  # IdUnitPress: mbar
    ("hr", "uint16", 2007, "4"),  # IdUnitHumidity: °Ctd
    ("hr", "uint16", 2008, "9"),  # IdUnitAbsHum: g/m³
    ("hr", "uint16", 2009, "8"),  # IdUnitVapRatio: g/kg
    ("hr", "float32", 2016, "7000"),  # IdSysPress
    ("hr", "uint16", 2018, "15"),  # IdAvTime
    ("hr", "uint16", 2025, "1"),  # IdPressTypRelAbs
    ("hr", "float32", 2034, "0.5"),  # IdTempOffset
    ("hr", "float32", 2040, "10"),  # IdPressOffsetUser
    ("hr", "float32", 2042, "-0.5"),  # IdHumidityOffsetUser
    ("hr", "float32", 1000, "-40.5"),  # a measured value
]

MAIN_UNIT = (
    [("hr", "uint32", 16, "33333333"), ("hr", "uint32", 54, "33333333")]
    + [entry for entry in sensor_profiles.RQ310_330_V2 if entry[2] != 16]
    + RQ_SETTINGS
    + [("hr", "uint16", 2005, "37")]  # IdUnitPress: mbar
)


class SettingsProfiles:
    @staticmethod
    def commands():
        return {}


def attach(peer):  # pylint: disable=unused-argument
    if "TH310" not in sensor_profiles.PROFILES:
        sensor_profiles.PROFILES["RQ310_330_v2"] = sensor_profiles.RQ310_330_V2 + RQ_SETTINGS
        sensor_profiles.PROFILES["TH310"] = TH310
        sensor_profiles.PROFILES["MainUnit"] = MAIN_UNIT
    return SettingsProfiles()
