#!/usr/bin/python3
"""A fake Kelvio sensor for integration tests, built on pymodbus 3.0.

It serves one register store (coils, discrete inputs, holding and input
registers, 65536 of each, addressed as in the protocol data unit) over

  * Modbus TCP on 127.0.0.1 (a free port unless --tcp-port is given), and
  * Modbus RTU frames carried over a second TCP port (ModbusRtuFramer); a test
    bridges a pseudo-terminal to it with
        socat pty,raw,echo=0,link=<path> tcp:127.0.0.1:<rtu port>
    and opens the pseudo-terminal as its serial line.

When both servers listen it prints one line "READY tcp=<port> rtu=<port>" on
stdout. It then reads control commands from stdin, one per line, and answers
each with one line on stdout, "ok ..." or "error ...". When stdin closes (the
test process ended), the peer ends too, so no peer outlives its test.

Control commands (tables: hr holding, ir input, co coils, di discrete inputs;
types: int16 uint16 int32 uint32 float32 float64 bytes):
  ping
  put <hr|ir> <type> <address> <value>   store a value encoded in the word order
                                         of the profile (bytes: hex text)
  get <hr|ir> <type> <address> [<byte count>]
                                         decode a value in that word order
  putbits <co|di> <address> <0/1 text>   store bits, first character = address
  getbits <co|di> <address> <count>      read bits as 0/1 text
  fault <kind> [<count>]                 spoil the next <count> answers (1):
        none      cancel pending faults
        silent    send no answer
        close     close the connection instead of answering (TCP)
        crc       corrupt the checksum (RTU; on TCP the frame is sent intact)
        unit      answer with another unit id
        fc        answer with another function code
        truncate  send only the first half of the answer
        overlong  send two data bytes more than asked (valid framing)
        exception answer with exception code 4 (server device failure)
  stats                                  "ok requests=<n> vendor=<n> vendor_data=<hex>"
  quit
  ... and the commands of the feature modules (below).

Holding registers 60000 to 60099 are missing: reading or writing them is
answered with the exception illegal data address.

Profile options: --word-order ABCD|CDAB|BADC|DCBA decides how the control
commands put and get lay out multi-register values, and which order the sensor
reports in its word-order registers. --no-service-adapter leaves the vendor
function 100 unknown (the answer is the exception illegal function).

Feature modules: every other module in this folder that defines
attach(peer) is loaded at start. attach registers callbacks on windows of
holding registers through peer.hooks (RegisterHooks: observe writes, answer
reads) and returns an object whose commands() maps control-command names to
handlers (each takes the command's words and returns the answer line). The
command registers, the file window and the flash registers live there.
"""

import argparse
import asyncio
import importlib
import logging
import os
import pathlib
import struct
import sys

from pymodbus.constants import Endian
from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.payload import BinaryPayloadBuilder, BinaryPayloadDecoder
from pymodbus.pdu import ExceptionResponse, ModbusRequest, ModbusResponse
from pymodbus.server.async_io import ModbusTcpServer
from pymodbus.utilities import computeCRC

REGISTER_COUNT = 65536

# Registers in which the sensor reports its word order (0xABCD or 0xCDAB).
WORD_ORDER_REGISTERS = (2004, 3226, 2499)
# Holding registers the sensor does not have: any access answers the
# exception illegal data address.
MISSING_REGISTERS = range(60000, 60100)

ORDERS = {
    # word order: (byte order inside a word, order of the words)
    "ABCD": (Endian.Big, Endian.Big),
    "CDAB": (Endian.Big, Endian.Little),
    "BADC": (Endian.Little, Endian.Big),
    "DCBA": (Endian.Little, Endian.Little),
}


class RegisterHooks:
    """Callbacks on windows of holding registers.

    on_write(address, values) is called after a write into the window;
    on_read(address, count) may return a list of values that replaces the
    stored ones (None: answer from the store).
    """

    def __init__(self):
        self._windows = []

    def add(self, start, length, on_write=None, on_read=None):
        self._windows.append((start, start + length, on_write, on_read))

    def written(self, address, values):
        end = address + len(values)
        for start, stop, on_write, _ in self._windows:
            if on_write and address < stop and end > start:
                on_write(address, values)

    def read(self, address, count):
        for start, stop, _, on_read in self._windows:
            if on_read and start <= address and address + count <= stop:
                values = on_read(address, count)
                if values is not None:
                    return values
        return None


class HookedBlock(ModbusSequentialDataBlock):
    """A holding-register block that tells the hooks about reads and writes."""

    def __init__(self, hooks):
        super().__init__(0, [0] * REGISTER_COUNT)
        self.hooks = hooks

    def validate(self, address, count=1):
        if address < MISSING_REGISTERS.stop and address + count > MISSING_REGISTERS.start:
            return False
        return super().validate(address, count)

    def getValues(self, address, count=1):
        values = self.hooks.read(address, count)
        return values if values is not None else super().getValues(address, count)

    def setValues(self, address, values):
        if not isinstance(values, list):
            values = [values]
        super().setValues(address, values)
        self.hooks.written(address, values)


class ServiceAdapterModeRequest(ModbusRequest):
    """Vendor function 100: FF FC, word count, byte count, data."""

    function_code = 100
    _rtu_byte_count_pos = 6

    def __init__(self, marker=0xFFFC, data=b"", **kwargs):
        super().__init__(**kwargs)
        self.marker = marker
        self.data = data
        self.words = (len(data) + 1) // 2

    def encode(self):
        return struct.pack(">HHB", self.marker, self.words, len(self.data)) + self.data

    def decode(self, data):
        self.marker, self.words, count = struct.unpack(">HHB", data[:5])
        self.data = bytes(data[5 : 5 + count])

    def execute(self, context):  # pylint: disable=unused-argument
        PEER.vendor_requests.append(self.data)
        return ServiceAdapterModeResponse(self.marker, self.words)


class ServiceAdapterModeResponse(ModbusResponse):
    """Answer to the vendor function: laid out like a multiple-register write."""

    function_code = 100
    _rtu_frame_size = 8

    def __init__(self, marker=0xFFFC, words=0, **kwargs):
        super().__init__(**kwargs)
        self.marker = marker
        self.words = words

    def encode(self):
        return struct.pack(">HH", self.marker, self.words)

    def decode(self, data):
        self.marker, self.words = struct.unpack(">HH", data[:4])


class PeerState:
    def __init__(self, args):
        self.args = args
        self.byteorder, self.wordorder = ORDERS[args.word_order]
        self.hooks = RegisterHooks()
        self.holding = HookedBlock(self.hooks)
        self.slave = ModbusSlaveContext(
            di=ModbusSequentialDataBlock(0, [False] * REGISTER_COUNT),
            co=ModbusSequentialDataBlock(0, [False] * REGISTER_COUNT),
            hr=self.holding,
            ir=ModbusSequentialDataBlock(0, [0] * REGISTER_COUNT),
            zero_mode=True,
        )
        self.faults = []
        self.requests = 0
        self.vendor_requests = []
        reported = 0xCDAB if args.word_order == "CDAB" else 0xABCD
        for register in WORD_ORDER_REGISTERS:
            self.slave.setValues(3, register, [reported])
        # Features kept in modules of their own (see the module text).
        self.feature_commands = {}
        self.features = [module.attach(self) for module in feature_modules()]
        for feature in self.features:
            self.feature_commands.update(feature.commands())

    def set_value_order(self, word_order):
        """Lays out the values of put and get in another word order from now on."""
        self.byteorder, self.wordorder = ORDERS[word_order]

    # -- faults -----------------------------------------------------------

    def manipulator(self, rtu):
        def manipulate(response):
            self.requests += 1
            if not self.faults:
                return response, False
            kind = self.faults.pop(0)
            return self._spoil(kind, response, rtu)

        return manipulate

    def _spoil(self, kind, response, rtu):
        unit = response.unit_id
        tid = response.transaction_id
        fcode = response.function_code
        pdu = bytes([fcode]) + response.encode()
        if kind == "silent":
            response.should_respond = False
            return response, False
        if kind == "close":
            # The request handler closes the connection on an error raised here.
            raise ConnectionAbortedError("fault: close the connection")
        if kind == "exception":
            pdu = bytes([(fcode | 0x80) & 0xFF, 0x04])
        elif kind == "unit":
            unit = (unit + 1) & 0xFF
        elif kind == "fc":
            pdu = bytes([fcode ^ 0x10]) + pdu[1:]
        elif kind == "overlong":
            if fcode in (1, 2, 3, 4):
                pdu = bytes([fcode, pdu[1] + 2]) + pdu[2:] + b"\x00\x00"
            else:
                pdu = pdu + b"\x00\x00"
        frame = self._frame(rtu, tid, unit, pdu)
        if kind == "crc" and rtu:
            frame = frame[:-2] + bytes([frame[-2] ^ 0xFF, frame[-1]])
        if kind == "truncate":
            frame = frame[: len(frame) // 2]
        return frame, True

    @staticmethod
    def _frame(rtu, tid, unit, pdu):
        if rtu:
            packet = bytes([unit]) + pdu
            return packet + struct.pack(">H", computeCRC(packet))
        return struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + pdu

    # -- control commands -----------------------------------------------------

    def _store(self, table):
        return {"hr": 3, "ir": 4, "co": 1, "di": 2}[table]

    def _builder(self):
        return BinaryPayloadBuilder(byteorder=self.byteorder, wordorder=self.wordorder)

    def command(self, line):
        words = line.split()
        if not words:
            return "error empty command"
        name, rest = words[0], words[1:]
        handler = self.feature_commands.get(name) or getattr(self, "cmd_" + name, None)
        if handler is None:
            return f"error unknown command {name}"
        try:
            return handler(*rest)
        except Exception as exc:  # pylint: disable=broad-except
            return f"error {exc}"

    def cmd_ping(self):
        return "ok"

    def cmd_put(self, table, kind, address, value):
        address = int(address)
        if kind == "bytes":
            raw = bytes.fromhex(value)
            if len(raw) % 2:
                raw += b"\x00"
            registers = [struct.unpack(">H", raw[i : i + 2])[0] for i in range(0, len(raw), 2)]
        else:
            builder = self._builder()
            adders = {
                "int16": builder.add_16bit_int,
                "uint16": builder.add_16bit_uint,
                "int32": builder.add_32bit_int,
                "uint32": builder.add_32bit_uint,
                "float32": builder.add_32bit_float,
                "float64": builder.add_64bit_float,
            }
            number = float(value) if kind.startswith("float") else int(value, 0)
            adders[kind](number)
            registers = builder.to_registers()
        self.slave.setValues(self._store(table), address, registers)
        return "ok"

    def cmd_get(self, table, kind, address, count="0"):
        address = int(address)
        sizes = {"int16": 1, "uint16": 1, "int32": 2, "uint32": 2, "float32": 2, "float64": 4}
        registers_needed = (int(count) + 1) // 2 if kind == "bytes" else sizes[kind]
        registers = self.slave.getValues(self._store(table), address, registers_needed)
        if kind == "bytes":
            return "ok " + b"".join(struct.pack(">H", r) for r in registers).hex()
        decoder = BinaryPayloadDecoder.fromRegisters(
            registers, byteorder=self.byteorder, wordorder=self.wordorder
        )
        readers = {
            "int16": decoder.decode_16bit_int,
            "uint16": decoder.decode_16bit_uint,
            "int32": decoder.decode_32bit_int,
            "uint32": decoder.decode_32bit_uint,
            "float32": decoder.decode_32bit_float,
            "float64": decoder.decode_64bit_float,
        }
        return f"ok {readers[kind]()!r}"

    def cmd_putbits(self, table, address, bits):
        self.slave.setValues(self._store(table), int(address), [c == "1" for c in bits])
        return "ok"

    def cmd_getbits(self, table, address, count):
        values = self.slave.getValues(self._store(table), int(address), int(count))
        return "ok " + "".join("1" if v else "0" for v in values)

    def cmd_fault(self, kind, count="1"):
        kinds = ("none", "silent", "close", "crc", "unit", "fc", "truncate", "overlong", "exception")
        if kind not in kinds:
            return f"error unknown fault {kind}"
        if kind == "none":
            self.faults = []
        else:
            self.faults.extend([kind] * int(count))
        return "ok"

    def cmd_stats(self):
        last = self.vendor_requests[-1].hex() if self.vendor_requests else ""
        return f"ok requests={self.requests} vendor={len(self.vendor_requests)} vendor_data={last}"


def feature_modules():
    """The modules beside this script that define attach(peer), by name."""
    folder = pathlib.Path(__file__).resolve().parent
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))
    modules = []
    for path in sorted(folder.glob("*.py")):
        if path.stem == pathlib.Path(__file__).stem:
            continue
        module = importlib.import_module(path.stem)
        if callable(getattr(module, "attach", None)):
            modules.append(module)
    return modules


PEER = None


def make_server(state, rtu, port):
    server = ModbusTcpServer(
        ModbusServerContext(slaves={state.args.unit_id: state.slave}, single=False),
        framer=ModbusRtuFramer if rtu else ModbusSocketFramer,
        address=("127.0.0.1", port),
        allow_reuse_address=True,
        # On a serial bus a frame for another unit gets no answer.
        ignore_missing_slaves=rtu,
        response_manipulator=state.manipulator(rtu),
    )
    if not state.args.no_service_adapter:
        server.decoder.register(ServiceAdapterModeRequest)
    return server


async def serve(args):
    global PEER  # pylint: disable=global-statement
    PEER = PeerState(args)
    tcp = make_server(PEER, False, args.tcp_port)
    rtu = make_server(PEER, True, args.rtu_port)
    tasks = [asyncio.create_task(tcp.serve_forever()), asyncio.create_task(rtu.serve_forever())]
    await tcp.serving
    await rtu.serving
    tcp_port = tcp.server.sockets[0].getsockname()[1]
    rtu_port = rtu.server.sockets[0].getsockname()[1]
    print(f"READY tcp={tcp_port} rtu={rtu_port}", flush=True)

    loop = asyncio.get_running_loop()
    finished = loop.create_future()
    pending = b""

    def on_stdin():
        nonlocal pending
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not chunk:
            if not finished.done():
                finished.set_result(None)
            return
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            text = line.decode("utf-8", "replace").strip()
            if text == "quit":
                print("ok", flush=True)
                if not finished.done():
                    finished.set_result(None)
                return
            print(PEER.command(text), flush=True)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    await finished
    loop.remove_reader(sys.stdin.fileno())
    await tcp.server_close()
    await rtu.server_close()
    for task in tasks:
        task.cancel()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--word-order", choices=sorted(ORDERS), default="ABCD")
    parser.add_argument("--unit-id", type=int, default=1)
    parser.add_argument("--tcp-port", type=int, default=0)
    parser.add_argument("--rtu-port", type=int, default=0)
    parser.add_argument("--no-service-adapter", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    level = logging.DEBUG if args.verbose else logging.CRITICAL
    logging.basicConfig(level=level, stream=sys.stderr)
    logging.getLogger("pymodbus").setLevel(level)
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
