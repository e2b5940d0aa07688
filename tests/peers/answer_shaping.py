"""How the fake sensor answers: a delay before every answer and registers that fail.

Control commands:
  delay <ms>              hold every answer back for <ms> milliseconds (0: answer at
                          once); the order of the answers stays the order of the requests
  failregs <address> <count> [exception|silent]
                          from now on every request touching holding registers
                          <address> .. <address>+<count>-1 is answered with exception
                          code 4 (server device failure), or not at all (silent)
  failregs off            every register answers again
"""

import asyncio

from pymodbus.server.async_io import ModbusBaseRequestHandler


class AnswerShaping:
    def __init__(self):
        self.delay_ms = 0
        self.failing = []  # (start, stop, kind)

    def commands(self):
        return {"delay": self.cmd_delay, "failregs": self.cmd_failregs}

    def cmd_delay(self, ms):
        self.delay_ms = max(0, int(ms))
        return "ok"

    def cmd_failregs(self, address, count=None, kind="exception"):
        if address == "off":
            self.failing = []
            return "ok"
        if kind not in ("exception", "silent"):
            return f"error unknown kind {kind}"
        start = int(address)
        self.failing.append((start, start + int(count), kind))
        return "ok"

    def failure(self, request):
        """The kind of failure for the request, or None."""
        if request.function_code not in (3, 6, 16, 23):
            return None
        address = getattr(request, "address", None)
        if address is None:
            return None
        count = getattr(request, "count", None) or 1
        for start, stop, kind in self.failing:
            if address < stop and address + count > start:
                return kind
        return None


SHAPING = AnswerShaping()


def _patch_handlers():
    if getattr(ModbusBaseRequestHandler, "_answer_shaping", False):
        return
    execute = ModbusBaseRequestHandler.execute
    send = ModbusBaseRequestHandler.send

    def shaped_execute(self, request, *addr):
        kind = SHAPING.failure(request)
        if kind == "silent":
            return None
        if kind == "exception":
            response = request.doException(0x04)
            response.transaction_id = request.transaction_id
            response.unit_id = request.unit_id
            self.send(response, *addr)
            return None
        return execute(self, request, *addr)

    def delayed_send(self, message, *addr, **kwargs):
        if SHAPING.delay_ms <= 0:
            return send(self, message, *addr, **kwargs)
        loop = asyncio.get_event_loop()
        loop.call_later(SHAPING.delay_ms / 1000.0, lambda: send(self, message, *addr, **kwargs))
        return None

    ModbusBaseRequestHandler.execute = shaped_execute
    ModbusBaseRequestHandler.send = delayed_send
    ModbusBaseRequestHandler._answer_shaping = True  # pylint: disable=protected-access


def attach(peer):  # pylint: disable=unused-argument
    _patch_handlers()
    return SHAPING
