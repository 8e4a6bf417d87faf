#!/usr/bin/env bash
# Installs the Windows cross toolchain, builds the static libraries it links, and builds
# "Velmora Mixvane.vst3" and "Velmora Lanecast.vst3" for Windows x86_64 against the production service.
# The bundles are copied into build-windows/vst3. Extra CMake arguments: VELMORA_CMAKE_ARGS.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build_dir="${VELMORA_WINDOWS_BUILD_DIR:-$root/build-windows}"
started=$SECONDS

install_windows_toolchain
build_windows_dependencies
configure_windows_build "$build_dir" -DVELMORA_BUILD_TESTS=OFF ${VELMORA_CMAKE_ARGS:-}
build_windows "$build_dir"
check_windows_imports "$build_dir"

mkdir -p "$build_dir/vst3"
for bundle in "Velmora Mixvane" "Velmora Lanecast"; do
    rm -rf "$build_dir/vst3/$bundle.vst3"
    cp -R "$(find "$build_dir" -type d -path "*/VST3/$bundle.vst3" -not -path "$build_dir/vst3/*" | head -n 1)" "$build_dir/vst3/"
done
cp "$(find "$build_dir" -type f -path "*/VST3/DM Sans License.txt" -not -path "$build_dir/vst3/*" | head -n 1)" "$build_dir/vst3/"

step "done in $((SECONDS - started)) s: $build_dir/vst3/Velmora Mixvane.vst3 and $build_dir/vst3/Velmora Lanecast.vst3"
