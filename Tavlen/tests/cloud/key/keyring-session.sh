#!/bin/sh
# Runs a command beside a keyring of its own: started under dbus-run-session, the keyring daemon
# serves the Secret Service on that private bus, its login keyring unlocked with the password
# in ORVIK_KEYRING_PASSWORD (given on its standard input), and ends with the bus.
set -e
printf '%s' "$ORVIK_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
