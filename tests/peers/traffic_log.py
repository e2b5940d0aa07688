"""What clients do with the fake sensor: connections and requests.

Counts the TCP connections clients open to each server (the Modbus TCP server
and the RTU-framed one behind the pseudo-terminal) and logs every request the
sensor executes: link, function code, start address and register count.

Control commands:
  connections   "ok tcp=<opened> tcpopen=<open now> rtu=<opened> rtuopen=<open now>"
  requests [<function code>]
                "ok " + JSON list of {"link": "tcp"|"rtu", "fc": f, "address": a,
                "count": n} in the order executed (address and count are null
                for requests without them); only that function code when given
  trafficclear  forget the opened-connection counts and the request log (the
                count of open connections stays)
"""

import json

from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusBaseRequestHandler, ModbusConnectedRequestHandler


class TrafficLog:
    def __init__(self):
        self.opened = {"tcp": 0, "rtu": 0}
        self.open = {"tcp": 0, "rtu": 0}
        self.requests = []

    def commands(self):
        return {
            "connections": self.cmd_connections,
            "requests": self.cmd_requests,
            "trafficclear": self.cmd_trafficclear,
        }

    def cmd_connections(self):
        return "ok tcp={} tcpopen={} rtu={} rtuopen={}".format(
            self.opened["tcp"], self.open["tcp"], self.opened["rtu"], self.open["rtu"]
        )

    def cmd_requests(self, fc=None):
        wanted = [r for r in self.requests if fc is None or r["fc"] == int(fc)]
        return "ok " + json.dumps(wanted)

    def cmd_trafficclear(self):
        self.opened = {"tcp": 0, "rtu": 0}
        self.requests.clear()
        return "ok"


LOG = TrafficLog()


def _link(handler):
    return "rtu" if handler.server.framer is ModbusRtuFramer else "tcp"


def _patch_handlers():
    """Wraps the server's connection and request handling once per process."""
    if getattr(ModbusConnectedRequestHandler, "_traffic_log", False):
        return
    made = ModbusConnectedRequestHandler.connection_made
    lost = ModbusConnectedRequestHandler.connection_lost
    execute = ModbusBaseRequestHandler.execute

    def connection_made(self, transport):
        link = _link(self)
        LOG.opened[link] += 1
        LOG.open[link] += 1
        made(self, transport)

    def connection_lost(self, call_exc):
        link = _link(self)
        LOG.open[link] = max(0, LOG.open[link] - 1)
        lost(self, call_exc)

    def logged_execute(self, request, *addr):
        LOG.requests.append(
            {
                "link": _link(self),
                "fc": request.function_code,
                "address": getattr(request, "address", None),
                "count": getattr(request, "count", None),
            }
        )
        return execute(self, request, *addr)

    ModbusConnectedRequestHandler.connection_made = connection_made
    ModbusConnectedRequestHandler.connection_lost = connection_lost
    ModbusBaseRequestHandler.execute = logged_execute
    ModbusConnectedRequestHandler._traffic_log = True  # pylint: disable=protected-access


def attach(peer):  # pylint: disable=unused-argument
    _patch_handlers()
    return LOG
