"""The sensor's file system behind the holding-register window at 40800.

A file command is one transaction: the client writes a request block to the
window and then reads the answer block from the same window. Blocks start with
an 8-byte header (command, length, handle big-endian, offset big-endian 32
bits); the data follows. Commands: 1 open, 2 close, 3 read, 4 write, 5 status.

Answers as the sensor gives them:
  open    1, 0, handle
  read    3, m, handle, offset, m data bytes
  write   4, 0, handle, bytes written (16 bits)
  close   2, 0, handle
  status  5, 0, handle, size (32), position (32), flags (16), error (16), 0, 0
A request that fails (unknown file or handle, wrong mode, too many open files,
bad length) is answered with the command byte | 0x80, the error code and the
handle; the error code is also kept as the handle's "error" for status.

Files live in memory. Control commands (one line each, answered "ok ..." or
"error ..."):
  fileput <name> <hex>        store a file
  fileget <name>              its contents as hex
  filelist                    JSON {name: size}
  filelog                     JSON list of the window's operations in order of
                              arrival: {"op": "write", "cmd": c, "handle": h}
                              or {"op": "read", "count": registers}
  fileclear                   forget files, handles and the log
  filefault <kind> [<count>]  spoil the next <count> answer reads (1):
        none     cancel pending file faults
        unit     the read is answered with another unit id
        cmd      the answer's command byte is wrong
        len      the answer's length byte is 1 (not for read answers)
        handle   the answer names the next handle
        silent   the answer read gets no answer at all
  fileshort <bytes> [<count>] the next <count> writes (1) take only their first
                              <bytes> bytes and answer that count
"""

import json
import struct

FILE_WINDOW = 40800
FILE_WINDOW_SIZE = 125
MAX_CHUNK = 232
MAX_OPEN_FILES = 8

CMD_OPEN, CMD_CLOSE, CMD_READ, CMD_WRITE, CMD_STATUS = 1, 2, 3, 4, 5
MODE_READ, MODE_WRITE = 1, 2

# Error codes of a failed request (answer byte 1, status "error").
ERR_NO_FILE = 1
ERR_BAD_HANDLE = 2
ERR_BAD_MODE = 3
ERR_TOO_MANY = 4
ERR_BAD_LENGTH = 5
ERR_BAD_COMMAND = 6

SPOILERS = ("unit", "cmd", "len", "handle", "silent")


class FileError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class OpenFile:
    def __init__(self, name, mode):
        self.name = name
        self.mode = mode
        self.position = 0
        self.error = 0


def words_to_bytes(values):
    return b"".join(struct.pack(">H", v & 0xFFFF) for v in values)


def bytes_to_words(data, count):
    data = bytes(data[: count * 2]).ljust(count * 2, b"\x00")
    return [struct.unpack(">H", data[i : i + 2])[0] for i in range(0, len(data), 2)]


class FileWindow:
    """Serves the file commands on the peer's register hooks."""

    def __init__(self, peer):
        self.peer = peer
        self.files = {}
        self.handles = {}
        self.next_handle = 0x0011
        self.answer = b""
        self.log = []
        self.faults = []
        self.short_writes = []
        peer.hooks.add(FILE_WINDOW, FILE_WINDOW_SIZE, on_write=self._on_write, on_read=self._on_read)

    def commands(self):
        return {
            "fileput": self.cmd_fileput,
            "fileget": self.cmd_fileget,
            "filelist": self.cmd_filelist,
            "filelog": self.cmd_filelog,
            "fileclear": self.cmd_fileclear,
            "filefault": self.cmd_filefault,
            "fileshort": self.cmd_fileshort,
        }

    # -- the window ------------------------------------------------------

    def _on_write(self, address, values):
        if address != FILE_WINDOW:
            self.log.append({"op": "write", "cmd": None, "handle": None, "address": address})
            self.answer = bytes([0x80, ERR_BAD_COMMAND, 0, 0])
            return
        block = words_to_bytes(values)
        command = block[0] if block else 0
        handle = struct.unpack(">H", block[2:4])[0] if len(block) >= 4 else 0
        self.log.append({"op": "write", "cmd": command, "handle": handle})
        try:
            self.answer = self._execute(block)
        except FileError as failure:
            open_file = self.handles.get(handle)
            if open_file is not None:
                open_file.error = failure.code
            self.answer = bytes([(command | 0x80) & 0xFF, failure.code]) + struct.pack(">H", handle)

    def _on_read(self, address, count):
        if address != FILE_WINDOW:
            return None
        self.log.append({"op": "read", "count": count})
        answer = bytearray(self.answer.ljust(count * 2, b"\x00")[: count * 2])
        if self.faults:
            kind = self.faults.pop(0)
            if kind in ("unit", "silent"):
                # Spoil the answer of this read: the peer's fault list is
                # consumed by the response that is being built right now.
                self.peer.faults.insert(0, kind)
            elif kind == "cmd" and answer:
                answer[0] ^= 0x40
            elif kind == "len" and len(answer) > 1:
                answer[1] = 1
            elif kind == "handle" and len(answer) > 3:
                answer[2:4] = struct.pack(">H", (struct.unpack(">H", bytes(answer[2:4]))[0] + 1) & 0xFFFF)
        return bytes_to_words(answer, count)

    def _execute(self, block):
        if len(block) < 8:
            raise FileError(ERR_BAD_LENGTH)
        command, length, handle, offset = struct.unpack(">BBHI", block[:8])
        data = block[8:]
        if command == CMD_OPEN:
            return self._open(length, block[5], data)
        if command not in (CMD_CLOSE, CMD_READ, CMD_WRITE, CMD_STATUS):
            raise FileError(ERR_BAD_COMMAND)
        open_file = self.handles.get(handle)
        if open_file is None:
            raise FileError(ERR_BAD_HANDLE)
        head = struct.pack(">H", handle)
        if command == CMD_CLOSE:
            del self.handles[handle]
            return bytes([CMD_CLOSE, 0]) + head
        if command == CMD_STATUS:
            size = len(self.files.get(open_file.name, b""))
            return (
                bytes([CMD_STATUS, 0])
                + head
                + struct.pack(">IIHH", size, open_file.position, open_file.mode, open_file.error)
                + b"\x00\x00"
            )
        if length > MAX_CHUNK or length % 2:
            raise FileError(ERR_BAD_LENGTH)
        if command == CMD_READ:
            if open_file.mode != MODE_READ:
                raise FileError(ERR_BAD_MODE)
            contents = self.files.get(open_file.name, b"")
            chunk = contents[offset : offset + length]
            open_file.position = offset + len(chunk)
            return bytes([CMD_READ, len(chunk)]) + head + struct.pack(">I", offset) + chunk
        # write
        if open_file.mode != MODE_WRITE:
            raise FileError(ERR_BAD_MODE)
        if len(data) < length:
            raise FileError(ERR_BAD_LENGTH)
        length = self._taken(length)
        contents = bytearray(self.files.get(open_file.name, b""))
        if len(contents) < offset:
            contents.extend(b"\x00" * (offset - len(contents)))
        contents[offset : offset + length] = data[:length]
        self.files[open_file.name] = bytes(contents)
        open_file.position = offset + length
        return bytes([CMD_WRITE, 0]) + head + struct.pack(">H", length)

    def _open(self, length, mode, data):
        name = bytes(data[:length]).rstrip(b"\x00").decode("latin-1")
        if not name or mode not in (MODE_READ, MODE_WRITE):
            raise FileError(ERR_BAD_MODE if name else ERR_NO_FILE)
        if mode == MODE_READ and name not in self.files:
            raise FileError(ERR_NO_FILE)
        if len(self.handles) >= MAX_OPEN_FILES:
            raise FileError(ERR_TOO_MANY)
        if mode == MODE_WRITE:
            self.files[name] = b""
        handle = self.next_handle
        self.next_handle = self.next_handle + 1 if self.next_handle < 0xFFFF else 1
        self.handles[handle] = OpenFile(name, mode)
        return bytes([CMD_OPEN, 0]) + struct.pack(">H", handle)

    # -- control commands ----------------------------------------------

    def cmd_fileput(self, name, hex_text=""):
        self.files[name] = bytes.fromhex(hex_text)
        return "ok"

    def cmd_fileget(self, name):
        if name not in self.files:
            return f"error no file {name}"
        return "ok " + self.files[name].hex()

    def cmd_filelist(self):
        return "ok " + json.dumps({name: len(data) for name, data in sorted(self.files.items())})

    def cmd_filelog(self):
        return "ok " + json.dumps(self.log)

    def cmd_fileclear(self):
        self.files.clear()
        self.handles.clear()
        self.log.clear()
        self.faults.clear()
        self.short_writes.clear()
        self.answer = b""
        return "ok"

    def cmd_filefault(self, kind, count="1"):
        if kind == "none":
            self.faults.clear()
            return "ok"
        if kind not in SPOILERS:
            return f"error unknown file fault {kind}"
        self.faults.extend([kind] * int(count))
        return "ok"

    # -- short writes: a sensor that takes part of a chunk -----------------

    def _taken(self, length):
        return min(length, self.short_writes.pop(0)) if self.short_writes else length

    def cmd_fileshort(self, taken, count="1"):
        self.short_writes.extend([int(taken)] * int(count))
        return "ok"


def attach(peer):
    return FileWindow(peer)
