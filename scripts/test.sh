#!/usr/bin/env bash
# Runs the whole test suite. It builds a test configuration in build-test whose service settings point
# at the fake Velmora service on 127.0.0.1, then runs CTest under a virtual display with a window
# manager, inside a private D-Bus session with an unlocked keyring for the Secret Service tests.
# Extra arguments go to CTest (for example -R MixvaneHost).
set -euo pipefail

cd "$(dirname "$0")/.."

build_dir="${VELMORA_TEST_BUILD_DIR:-build-test}"
source scripts/loopback-service-settings.sh

if [ -z "${VELMORA_TEST_SESSION:-}" ]; then
    bash scripts/fetch-fonts.sh
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=ON "${loopback_service_settings[@]}"
    cmake --build "$build_dir" --parallel "${VELMORA_JOBS:-$(nproc)}"

    export VELMORA_TEST_SESSION=1
    exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" "$@"
fi

openbox >/dev/null 2>&1 &
openbox_pid=$!

# An unlocked keyring with an empty password, private to this D-Bus session. Its file lives in a folder of
# its own: two runs sharing the user's keyring file would overwrite each other's entries.
keyring_home="$(mktemp -d)"
trap 'kill "$openbox_pid" 2>/dev/null || true; rm -rf "$keyring_home"' EXIT
eval "$(printf '\n' | XDG_DATA_HOME="$keyring_home" gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL 2>/dev/null || true

ctest --test-dir "$build_dir" --output-on-failure --parallel "${VELMORA_JOBS:-$(nproc)}" --timeout 600 "$@"
