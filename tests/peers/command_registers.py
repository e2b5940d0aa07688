"""The sensor's command registers, recording what a client writes to them.

Registers (holding, each write recorded with the register it starts at):
  64444  factory mode (guarded write: value, then check words)
  64448  restart the sensor (guarded)
  64452  restart into the boot loader (guarded)
  2112   restore factory defaults (32 bits, big-endian)
  2122   forced word order (32 bits, big-endian): 0xABCD makes the sensor lay
         out its multi-register values as ABCD (put and get follow), 0 returns
         to the profile's own order
  65500  gateway mode (32 bits, big-endian)

Control commands:
  commands       "ok " + JSON list of {"register": r, "hex": "<bytes>"} in order
  commandsclear  forget the recorded writes and return to the profile's order
"""

import json
import struct

# register: number of registers a write to it may cover
WINDOWS = {
    64444: 4,
    64448: 4,
    64452: 4,
    2112: 2,
    2122: 2,
    65500: 2,
}
FORCED_WORD_ORDER = 2122


class CommandRegisters:
    def __init__(self, peer):
        self.peer = peer
        self.writes = []
        for start, size in WINDOWS.items():
            peer.hooks.add(start, size, on_write=self._handler(start))

    def commands(self):
        return {"commands": self.cmd_commands, "commandsclear": self.cmd_commandsclear}

    def _handler(self, start):
        def on_write(address, values):
            if address != start:
                return
            data = b"".join(struct.pack(">H", v & 0xFFFF) for v in values)
            self.writes.append({"register": start, "hex": data.hex()})
            if start == FORCED_WORD_ORDER and len(data) >= 4:
                forced = struct.unpack(">I", data[:4])[0] == 0xABCD
                self.peer.set_value_order("ABCD" if forced else self.peer.args.word_order)

        return on_write

    def cmd_commands(self):
        return "ok " + json.dumps(self.writes)

    def cmd_commandsclear(self):
        self.writes.clear()
        self.peer.set_value_order(self.peer.args.word_order)
        return "ok"


def attach(peer):
    return CommandRegisters(peer)
