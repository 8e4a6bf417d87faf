#!/usr/bin/env bash
# Builds the Windows test programs (and both plug-ins) in build-windows-test, with the same loopback
# service settings as scripts/test.sh, and runs them under a private Wine on a virtual display (Xvfb).
# Which tests run on Windows and why the others do not: tests/CMakeLists.txt. Extra arguments go to
# CTest (e.g. -R link).
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir="${VELMORA_WINDOWS_TEST_BUILD_DIR:-$root/build-windows-test}"
loopback_service_for_windows=1
source "$root/scripts/loopback-service-settings.sh"

if [ -z "${VELMORA_WINDOWS_TEST_SESSION:-}" ]; then
    install_windows_toolchain
    build_windows_dependencies
    configure_windows_build "$build_dir" -DVELMORA_BUILD_TESTS=ON "${loopback_service_settings[@]}"
    build_windows "$build_dir"

    # Wine and the tests run on a virtual display of their own.
    export VELMORA_WINDOWS_TEST_SESSION=1 VELMORA_WINDOWS_TEST_STARTED="$SECONDS"
    exec timeout -k 10 1500 xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" bash "$0" "$@"
fi

prepare_wine "$build_dir/wine-prefix"
trap stop_wine EXIT

step "running the Windows tests under Wine"
timeout -k 10 1200 ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 300 "$@"

step "done in $((SECONDS + ${VELMORA_WINDOWS_TEST_STARTED:-0})) s"
