#!/usr/bin/env bash
# Runs the whole test suite of a build made by scripts/setup.sh: under a virtual display with a
# window manager, inside a private D-Bus session with an unlocked keyring for the Secret Service tests.
set -euo pipefail

cd "$(dirname "$0")/.."

if [ -z "${VELMORA_TEST_SESSION:-}" ]; then
    export VELMORA_TEST_SESSION=1
    exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" "$@"
fi

openbox >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true' EXIT

# An unlocked login keyring with an empty password, private to this D-Bus session.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
