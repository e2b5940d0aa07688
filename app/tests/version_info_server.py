"""A download server for the update check tests, on 127.0.0.1.

Usage: version_info_server.py <mode> [<version>]
  version <text>  answers the version information with <text> as the offered version
  status <code>   answers every request with that HTTP status and no body
  malformed       answers 200 with a body that is no JSON
  silent          accepts the connection and never answers
Prints "port <n>" once it listens; logs every request path to standard error.
"""
import http.server
import json
import socket
import sys
import threading
import time

mode = sys.argv[1]
arg = sys.argv[2] if len(sys.argv) > 2 else ""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        sys.stderr.write("GET %s\n" % self.path)
        sys.stderr.flush()
        if mode == "version":
            body = json.dumps({"packages": [{"name": "Kelvio", "versions": [{"version": arg}, {"version": "0.1"}]}]})
            self.reply(200, body.encode())
        elif mode == "status":
            self.reply(int(arg), b"")
        elif mode == "malformed":
            self.reply(200, b"{\"packages\": [")
        else:
            self.reply(500, b"")

    def reply(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if mode == "silent":
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("port %d" % listener.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # never answered, never closed
else:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()
