#!/bin/sh
# Runs a test program against the real Secret Service: a private D-Bus session with an
# unlocked gnome-keyring-daemon (secrets component only), in a temporary HOME and
# XDG_RUNTIME_DIR that are removed afterwards. Without the unlock the daemon would want a
# graphical prompter and every write would fail.
#
#   run_with_keyring.sh <test program> [arguments...]
#
# Then runs the program once more with no session bus at all (KELVIO_KEYRING=absent), where
# the secure storage must refuse instead of falling back to a plain file.
# Exit code 77 (skipped in CTest) when dbus-run-session or gnome-keyring-daemon is missing.
set -eu

program=$1
shift

for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "run_with_keyring: $tool is missing, so the test against the real Secret Service cannot run (scripts/install-deps installs it)."
        exit 77
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/run" "$scratch/config" "$scratch/data"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"

KELVIO_KEYRING=present dbus-run-session -- sh -c \
    'printf kelvio-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
    sh "$program" "$@"

KELVIO_KEYRING=absent DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/run/no-bus" "$program" "$@"
