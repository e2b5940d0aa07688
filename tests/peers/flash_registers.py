"""The boot loader's flash registers, recording what a programmer writes.

Registers (holding, written with function 16):
  61000  one word: erase program memory with that command;
         two words: erase pages from address (word 0) for a count (word 1)
  61010  select the flash page to load
  61020  data words of the selected page (appended to the page buffer)
  61030  program the page buffer into the page named by the word
  3498   erase external flash: 32-bit address, 32-bit page count
  3500   write external flash: 32-bit address, then the data words
The two 32-bit values of the external flash travel in the profile's word
order for multi-register values: CDAB low word first, all others high word
first (the words themselves are not byte-swapped).

Control commands:
  flash        "ok " + JSON {"events": [...], "pages": {page: hex},
                             "ext": {address: hex}}
  flashclear   forget events, pages and external flash

The boot loader takes a whole 125-word page in one write, so this module lets
the peer accept write-multiple requests of up to 125 registers (pymodbus stops
at 123).
"""

import json
import struct

from pymodbus.pdu import ModbusExceptions
from pymodbus.register_write_message import WriteMultipleRegistersRequest, WriteMultipleRegistersResponse

ERASE = 61000
SELECT_PAGE = 61010
PAGE_DATA = 61020
PROGRAM_PAGE = 61030
EXT_ERASE = 3498
EXT_WRITE = 3500
MAX_WRITE_REGISTERS = 125

WINDOWS = {
    ERASE: 2,
    SELECT_PAGE: 1,
    PAGE_DATA: MAX_WRITE_REGISTERS,
    PROGRAM_PAGE: 1,
    EXT_ERASE: 4,
    EXT_WRITE: MAX_WRITE_REGISTERS,
}


def _execute_up_to_125(self, context):
    if not 1 <= self.count <= MAX_WRITE_REGISTERS:
        return self.doException(ModbusExceptions.IllegalValue)
    if self.byte_count != self.count * 2:
        return self.doException(ModbusExceptions.IllegalValue)
    if not context.validate(self.function_code, self.address, self.count):
        return self.doException(ModbusExceptions.IllegalAddress)
    context.setValues(self.function_code, self.address, self.values)
    return WriteMultipleRegistersResponse(self.address, self.count)


def words_hex(words):
    return b"".join(struct.pack(">H", w & 0xFFFF) for w in words).hex()


class FlashRegisters:
    def __init__(self, peer):
        self.low_word_first = peer.args.word_order == "CDAB"
        self.events = []
        self.pages = {}
        self.ext = {}
        self.selected = None
        self.buffer = []
        WriteMultipleRegistersRequest.execute = _execute_up_to_125
        for start, size in WINDOWS.items():
            peer.hooks.add(start, size, on_write=self._handler(start))

    def commands(self):
        return {"flash": self.cmd_flash, "flashclear": self.cmd_flashclear}

    def _u32(self, first, second):
        low, high = (first, second) if self.low_word_first else (second, first)
        return (high << 16) | low

    def _handler(self, start):
        def on_write(address, values):
            # Windows overlap (61020 and 61030, 3498 and 3500): a write belongs
            # to the register it starts at.
            if address == start:
                self._written(start, list(values))

        return on_write

    def _written(self, register, values):
        if register == ERASE and len(values) == 1:
            self.pages.clear()
            self.events.append({"op": "erasePrgMem", "command": values[0]})
        elif register == ERASE:
            self.events.append({"op": "erasePages", "address": values[0], "count": values[1]})
        elif register == SELECT_PAGE:
            self.selected = values[0]
            self.buffer = []
            self.events.append({"op": "setFlashPage", "page": values[0]})
        elif register == PAGE_DATA:
            self.buffer.extend(values)
            self.events.append({"op": "writeFlashPageData", "words": len(values)})
        elif register == PROGRAM_PAGE:
            self.pages[values[0]] = words_hex(self.buffer)
            self.events.append({"op": "cmdFlashPage", "page": values[0], "selected": self.selected,
                                "words": len(self.buffer)})
            self.buffer = []
        elif register == EXT_ERASE and len(values) >= 4:
            address = self._u32(values[0], values[1])
            count = self._u32(values[2], values[3])
            self.events.append({"op": "eraseExtFlash", "address": address, "pages": count})
        elif register == EXT_WRITE and len(values) >= 2:
            address = self._u32(values[0], values[1])
            self.ext[address] = words_hex(values[2:])
            self.events.append({"op": "writeExtFlash", "address": address, "words": len(values) - 2})
        else:
            self.events.append({"op": "unknown", "register": register, "values": values})

    def cmd_flash(self):
        return "ok " + json.dumps({"events": self.events, "pages": self.pages, "ext": self.ext})

    def cmd_flashclear(self):
        self.events.clear()
        self.pages.clear()
        self.ext.clear()
        self.selected = None
        self.buffer = []
        return "ok"


def attach(peer):
    return FlashRegisters(peer)
