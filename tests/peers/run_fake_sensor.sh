#!/bin/sh
# Runs the fake sensor by hand: Modbus TCP on 127.0.0.1 and Modbus RTU on a
# pseudo-terminal (socat bridged to the sensor's RTU port). Arguments go to
# fake_sensor.py (e.g. --word-order CDAB). Control commands are read from this
# terminal; Ctrl-D or "quit" ends the sensor, and socat with it.
#
#   tests/peers/run_fake_sensor.sh [--word-order CDAB] [--no-service-adapter]
#
# For the Connect page: run it with --tcp-port 5020, type "profile RQ310_330_v2",
# then connect with Modbus TCP to 127.0.0.1, port 5020.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
python=${KELVIO_PEER_PYTHON:-/usr/bin/python3}
dir=$(mktemp -d)
link="$dir/ttyFakeSensor"
fifo="$dir/ready"
mkfifo "$fifo"

cleanup() {
    [ -n "${socat_pid:-}" ] && kill "$socat_pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

# The sensor's first line says where it listens; the rest goes to the terminal.
# It reads its commands from this script's input (a background job would
# otherwise get /dev/null).
exec 3<&0
"$python" "$here/fake_sensor.py" "$@" <&3 | {
    read -r ready
    echo "$ready" > "$fifo"
    cat
} &

read -r ready < "$fifo"
tcp=$(echo "$ready" | sed -n 's/^READY tcp=\([0-9]*\) rtu=\([0-9]*\)$/\1/p')
rtu=$(echo "$ready" | sed -n 's/^READY tcp=\([0-9]*\) rtu=\([0-9]*\)$/\2/p')
if [ -z "$tcp" ] || [ -z "$rtu" ]; then
    echo "fake sensor did not start: $ready" >&2
    exit 1
fi
socat "pty,raw,echo=0,link=$link" "tcp:127.0.0.1:$rtu" &
socat_pid=$!
echo "Modbus TCP: 127.0.0.1:$tcp"
echo "Modbus RTU: $link"
wait
