"""Sensor profiles: the registers of a known sensor type, filled in one step.

A profile stores what the application reads while it connects and shows live
values: the code signature (register 16) that names the sensor type, the
serial number, the gas text, measured values, the reference conditions and
the status word. Values are laid out in the current word order of put.

Control commands:
  profile <name>   fill the registers of the named profile
  profiles         "ok " + the names, separated by blanks

Profiles:
  RQ310_330_v2     code signature 11111114: an RQ-family flow sensor (the
                   shipped definitions "11111114_en.json", "RQ3xx_modbus.json")
"""



def identity(code_signature, serial, sw_version, hw_version):
    """The registers that name a sensor: code signature, serial number, versions."""
    return [
        ("hr", "uint32", 16, str(code_signature)),  # IdCodesig
        ("hr", "uint32", 18, str(serial)),  # IdSerial
        ("hr", "uint32", 20, str(sw_version)),  # IdSwVersion
        ("hr", "uint32", 22, str(hw_version)),  # IdHwVersion
    ]


# (table, type, address, value) as the put command takes them
RQ310_330_V2 = identity(11111114, 12345678, 10203, 2) + [
    ("hr", "bytes", 36, b"Air".ljust(16, b"\0").hex()),  # IdGasActual
    ("hr", "float32", 1000, "12.5"),  # IdFlowM3h
    ("hr", "float32", 1002, "0.25"),  # IdFlowM3min
    ("hr", "float32", 1004, "250"),  # IdFlowLtrMin
    ("hr", "float32", 1006, "4.5"),  # IdFlowLtrS
    ("hr", "float32", 1008, "7.25"),  # IdFlowCfm
    ("hr", "float32", 1010, "15.5"),  # IdFlowKgH
    ("hr", "float32", 1012, "3.75"),  # IdVelocityMs
    ("hr", "float32", 1014, "738.5"),  # IdVelocityFtMin
    ("hr", "float32", 1016, "21.5"),  # IdGasTempC
    ("hr", "uint32", 1018, "0"),  # status word
    ("hr", "float32", 1020, "70.75"),  # IdGasTempF
    ("hr", "float32", 1022, "6500"),  # IdPressMbar
    ("hr", "float32", 1024, "6.5"),  # IdPressBar
    ("hr", "uint16", 2002, "1"),  # IdUnitTemp: degrees Celsius
    ("hr", "uint16", 2005, "0"),  # IdUnitPress
    ("hr", "float32", 2012, "1013.25"),  # IdRefPress
    ("hr", "float32", 2014, "20"),  # IdRefTemp
]

PROFILES = {"RQ310_330_v2": RQ310_330_V2}


class SensorProfiles:
    def __init__(self, peer):
        self.peer = peer

    def commands(self):
        return {"profile": self.cmd_profile, "profiles": self.cmd_profiles}

    def cmd_profile(self, name):
        if name not in PROFILES:
            return f"error unknown profile {name}"
        for table, kind, address, value in PROFILES[name]:
            answer = self.peer.cmd_put(table, kind, str(address), value)
            if answer != "ok":
                return answer
        return "ok"

    @staticmethod
    def cmd_profiles():
        return "ok " + " ".join(sorted(PROFILES))


def attach(peer):
    return SensorProfiles(peer)
