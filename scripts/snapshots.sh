#!/usr/bin/env bash
# Renders every window and state of both plug-ins into PNG files in build-test/snapshots/, for people to
# look at (alignment, clipping, fonts); they are not compared with anything. Builds the test configuration
# first, like scripts/test.sh, and runs the snapshot tests under its virtual display.
set -euo pipefail

cd "$(dirname "$0")/.."

build_dir="${VELMORA_TEST_BUILD_DIR:-build-test}"
snapshots_dir="$PWD/$build_dir/snapshots"

rm -rf "$snapshots_dir"
mkdir -p "$snapshots_dir"

VELMORA_SNAPSHOTS_DIR="$snapshots_dir" bash scripts/test.sh -L snapshots "$@"

echo "Snapshots: $snapshots_dir"
ls "$snapshots_dir"
