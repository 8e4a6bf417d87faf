# Steps shared by setup-windows.sh and test-windows.sh; sourced, never run. Every step is bounded in
# time and fails loudly, so that CI can call the scripts unattended.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
deps_dir="${VELMORA_WINDOWS_DEPS_DIR:-$root/build-windows-deps}"
jobs="${VELMORA_JOBS:-$(nproc)}"

windows_packages=(
    mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine wine64 dpkg-dev cmake ninja-build pkg-config juce-modules-source xvfb xauth nlohmann-json3-dev
    # Wine shows the machine's fonts to DirectWrite: the typefaces that names in other scripts and emoji
    # fall back to in the Windows tests, as a Windows machine has its Segoe UI Symbol and Emoji.
    fonts-dejavu-core fonts-vlgothic fonts-symbola
)

step() { echo "== $(date -u +%H:%M:%S) $*"; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

# The cross toolchain, Wine and Debian's source lines, which the static libraries are built from.
install_windows_toolchain() {
    export DEBIAN_FRONTEND=noninteractive
    local needs_update=0

    if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        step "adding Debian's source lines"
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                | "${as_root[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
                | "${as_root[@]}" tee /etc/apt/sources.list.d/velmora-deb-src.list >/dev/null
        fi
        needs_update=1
    fi

    local package missing=0
    for package in "${windows_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing=1
    done
    if [ "$missing" -eq 0 ] && [ "$needs_update" -eq 0 ]; then
        return
    fi

    step "installing the Windows cross toolchain and Wine"
    timeout -k 10 900 "${as_root[@]}" apt-get update -q >/dev/null
    timeout -k 10 1800 "${as_root[@]}" apt-get install -y -q --no-install-recommends "${windows_packages[@]}" >/dev/null
}

build_windows_dependencies() {
    step "building the static Windows libraries in $deps_dir"
    timeout -k 10 1800 bash "$root/scripts/windows/build-windows-deps.sh" "$deps_dir"
}

# configure_windows_build <build folder> [cmake arguments...]
configure_windows_build() {
    local build_dir="$1"
    shift
    step "configuring $build_dir"
    mkdir -p "$build_dir"
    bash "$root/scripts/fetch-fonts.sh"

    # Libraries found in another prefix stay in CMake's cache: start that cache afresh.
    if [ -f "$build_dir/CMakeCache.txt" ] \
        && ! grep -qxF "VELMORA_WINDOWS_DEPS_PREFIX:PATH=$deps_dir/prefix" "$build_dir/CMakeCache.txt"; then
        rm -f "$build_dir/CMakeCache.txt"
    fi
    timeout -k 10 600 cmake -S "$root" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVELMORA_WINDOWS_DEPS_PREFIX="$deps_dir/prefix" \
        -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
        "$@" >"$build_dir/configure.log" 2>&1 \
        || { tail -n 40 "$build_dir/configure.log"; return 1; }
}

build_windows() {
    local build_dir="$1"
    step "building $build_dir"
    timeout -k 10 2400 cmake --build "$build_dir" --parallel "$jobs" >"$build_dir/build.log" 2>&1 \
        || { grep -E 'error|FAILED' "$build_dir/build.log" | head -n 40; tail -n 20 "$build_dir/build.log"; return 1; }
}

# A plug-in must load on a bare Windows: no mingw runtime or library DLL may stand among its imports.
check_windows_imports() {
    local module imports
    while IFS= read -r -d '' module; do
        imports="$(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')"
        if grep -qiE '^(lib|zlib|msvcp|vcruntime)' <<<"$imports"; then
            echo "error: $module needs DLLs that Windows does not ship:" >&2
            grep -iE '^(lib|zlib|msvcp|vcruntime)' <<<"$imports" >&2
            return 1
        fi
    done < <(find "$1" -path '*/Contents/x86_64-win/*.vst3' -type f -print0)
}

# A private Wine: its own prefix, no crash dialog or debugger that could hang a run, nothing written to
# the user's menus. It draws through its X11 driver on the display it is given (Xvfb in tests): JUCE's
# Windows code finds no monitor under Wine's null driver and crashes when an editor opens.
prepare_wine() {
    # Wine stores Windows file names in the Unix locale's encoding: without UTF-8, names beyond ASCII fail.
    export LC_ALL=C.UTF-8
    export WINEPREFIX="$1"
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;mscoree=d;mshtml=d"
    unset WAYLAND_DISPLAY

    if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
        step "creating the Wine prefix $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        timeout -k 10 300 wineboot -i >"$WINEPREFIX.log" 2>&1
        timeout -k 10 120 wineserver -w
        touch "$WINEPREFIX/.velmora-ready"
    fi
}

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
    fi
}
