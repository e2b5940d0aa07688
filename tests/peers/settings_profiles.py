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
  RQ336_340        code signature 33333334: an RQ-family sensor with one analog
                   output channel ("33333334_en.json")

The TH310, MainUnit and RQ336_340 profiles also hold what the Interface, Output and
Expert tabs read (RS-485 block, display, Modbus TCP, analog and relay blocks,
calibration dates, offsets, gas table), so the running program shows those tabs
filled in when connected to them.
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

# The calibration dates (seconds since 1970) and the RS-485 block (unit id, baud rate,
# parity, stop bits, word order, sixth setting) both families have.
CALIBRATION_AND_RS485 = [
    ("hr", "uint32", 30, "1735689600"),  # IdCaldate: 2025-01-01
    ("hr", "uint32", 32, "1767225600"),  # IdNextCalDate: 2026-01-01
    ("hr", "uint16", 3000, "1"),
    ("hr", "uint16", 3001, "4"),
    ("hr", "uint16", 3002, "2"),
    ("hr", "uint16", 3003, "0"),
    ("hr", "uint16", 3004, str(0xABCD)),
    ("hr", "uint16", 3005, "0"),
]


def analog_channel(address, value, unit, man_range, scale4, scale20):
    """One channel of the analog block: three 32-bit integers, then two reals."""
    return [
        ("hr", "uint32", address, str(value)),
        ("hr", "uint32", address + 2, str(unit)),
        ("hr", "uint32", address + 4, str(man_range)),
        ("hr", "float32", address + 6, str(scale4)),
        ("hr", "float32", address + 8, str(scale20)),
    ]


def rq_outputs_and_interfaces(channels):
    """What the RQ family's Output, Interface and Expert tabs read: display, Modbus TCP,
    the analog block at 2050 with `channels` channels, the relay block at 2080,
    offsets and the gas table."""
    # A one-channel sensor repeats its channel in the second place, as it writes it.
    second = analog_channel(2060, 3, 1, 0, 0, 60) if channels == 2 else analog_channel(2060, 1, 14, 1, 0, 500)
    return (
        CALIBRATION_AND_RS485
        + [
            ("hr", "uint16", 2044, str(0x0A03)),  # IdRotateLcd: 10 min dim delay, rotate, dim
            ("hr", "uint16", 2045, "80"),  # IdBacklightSet: brightness
            ("hr", "uint16", 3220, "1"),  # IdMbTcpUi
            ("hr", "uint16", 3221, "502"),  # IdMbTcpPort
            ("hr", "uint16", 3222, str(0x0500)),  # IdMbTcpTOut: 5 s, low byte first
            ("hr", "float32", 2030, "0"),  # IdGasOffset
            ("hr", "float32", 2032, "1"),  # IdGasFactor
            ("hr", "float32", 2038, "0"),  # IdFlammable
            ("hr", "uint16", 2022, "0"),  # IdCalibrGasIdx: Air
            ("hr", "float32", 2020, "0.35"),  # IdZerPnt
            ("hr", "bytes", 2200, _text("Air", 8)),  # IdGasIdx0
            ("hr", "bytes", 2208, _text("Nitrogen", 8)),  # IdGasIdx1
            ("hr", "bytes", 2216, _text("CO2", 8)),  # IdGasIdx2
        ]
        # Analog block: flow in m³/h over 0-500 on channel 1, error behaviour, channel count.
        + analog_channel(2050, 1, 14, 1, 0, 500)
        + second
        + [("hr", "uint32", 2070, "0"), ("hr", "uint32", 2072, str(channels))]
        # Relay block: pulse output, 1 m³ per pulse; alarm above 40 m³/h, hysteresis 1.5.
        + [
            ("hr", "uint32", 2080, "1"),
            ("hr", "uint32", 2082, "24"),
            ("hr", "float32", 2084, "1"),
            ("hr", "uint32", 2086, "0"),
            ("hr", "uint32", 2088, "14"),
            ("hr", "float32", 2090, "40"),
            ("hr", "float32", 2092, "1.5"),
            ("hr", "uint32", 2094, "0"),
        ]
    )


# What the TH310's Interface, Output and Expert tabs read beyond the Settings registers.
TH310_TABS = CALIBRATION_AND_RS485 + [
    ("hr", "uint16", 2046, "75"),  # IdDisplayBrightness
    ("hr", "uint16", 2060, "0"),  # IdAnaOutValue: dew point
    ("hr", "float32", 2062, "-60"),  # IdAnaOutScale4mA
    ("hr", "float32", 2064, "20"),  # IdAnaOutScale20mA
    ("hr", "float32", 2070, "-20"),  # IdAlarmLimit1
    ("hr", "float32", 2072, "1"),  # IdAlarmHyst1
    ("hr", "float32", 2074, "5"),  # IdAlarmLimit2
    ("hr", "float32", 2076, "1"),  # IdAlarmHyst2
]

RQ336_340 = (
    sensor_profiles.identity(33333334, 23456789, 10300, 3)
    + [entry for entry in sensor_profiles.RQ310_330_V2 if entry[2] not in (16, 18, 20, 22)]
    + RQ_SETTINGS
    + rq_outputs_and_interfaces(1)
)

MAIN_UNIT = (
    [("hr", "uint32", 16, "33333333"), ("hr", "uint32", 54, "33333333")]
    + [entry for entry in sensor_profiles.RQ310_330_V2 if entry[2] != 16]
    + RQ_SETTINGS
    + [("hr", "uint16", 2005, "37")]  # IdUnitPress: mbar
    + rq_outputs_and_interfaces(2)
)


class SettingsProfiles:
    @staticmethod
    def commands():
        return {}


def attach(peer):  # pylint: disable=unused-argument
    if "TH310" not in sensor_profiles.PROFILES:
        sensor_profiles.PROFILES["RQ310_330_v2"] = sensor_profiles.RQ310_330_V2 + RQ_SETTINGS
        sensor_profiles.PROFILES["TH310"] = TH310 + TH310_TABS
        sensor_profiles.PROFILES["MainUnit"] = MAIN_UNIT
        sensor_profiles.PROFILES["RQ336_340"] = RQ336_340
    return SettingsProfiles()
