#!/usr/bin/env bash
# Builds the static Windows x86_64 libraries that the Windows build links and that Debian does not ship
# for mingw-w64: libpng, libjpeg-turbo, libwebp, qrcodegen and GoogleTest, from Debian's own
# source packages, and the headers of nlohmann/json. Each library is built once; a stamp file in the prefix skips it afterwards.
# Usage: build-windows-deps.sh <folder>   (sources and builds go there, the libraries into <folder>/prefix;
# the toolchain must already be installed: setup-windows.sh does both)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$work/prefix"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
jobs="${VELMORA_JOBS:-$(nproc)}"
mingw_root=/usr/x86_64-w64-mingw32

mkdir -p "$work/src" "$prefix/include" "$prefix/lib"

# Unpacks the newest source version of a package that the mirror still serves.
fetch_source() {
    local package="$1"
    local folder
    folder="$(find "$work/src" -maxdepth 1 -type d -name "${package}-[0-9]*" | head -n 1)"
    if [ -n "$folder" ]; then
        echo "$folder"
        return
    fi

    local version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
        if (cd "$work/src" && apt-get source -q "$package=$version" >"$work/src/$package.log" 2>&1); then
            find "$work/src" -maxdepth 1 -type d -name "${package}-[0-9]*" | head -n 1
            return
        fi
    done

    echo "error: could not fetch the Debian source of $package (see $work/src/$package.log)" >&2
    return 1
}

# Configures, builds and installs one CMake project statically into the prefix.
build_cmake() {
    local name="$1" source="$2"
    shift 2
    if [ -f "$prefix/.built-$name" ]; then
        return
    fi

    echo "== building $name for Windows"
    local build="$work/build-$name"
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVELMORA_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DZLIB_INCLUDE_DIR="$mingw_root/include" \
        -DZLIB_LIBRARY="$mingw_root/lib/libz.a" \
        "$@" >"$work/$name.configure.log" 2>&1 \
        || { tail -n 30 "$work/$name.configure.log"; return 1; }
    cmake --build "$build" --parallel "$jobs" >"$work/$name.build.log" 2>&1 \
        || { tail -n 30 "$work/$name.build.log"; return 1; }
    cmake --install "$build" >"$work/$name.install.log" 2>&1 \
        || { tail -n 30 "$work/$name.install.log"; return 1; }
    touch "$prefix/.built-$name"
}

png_source="$(fetch_source libpng1.6)"
build_cmake libpng "$png_source" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

jpeg_source="$(fetch_source libjpeg-turbo)"
# With TurboJPEG, which decodes the pictures that come from outside (its stamp's name differs from that of
# the earlier build without it, so an existing prefix builds it again).
build_cmake libjpeg-turbojpeg "$jpeg_source" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON
# JUCE compiles its JPEG loader with JPEG_INTERNALS, which needs the private header too.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

webp_source="$(fetch_source libwebp)"
build_cmake libwebp "$webp_source" \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
    -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF

# qrcodegen is one C++ file without a build system of its own. The mirror may lack the Debian packaging
# archive, so the upstream archive of Debian's source package is taken as it stands.
if [ ! -f "$prefix/.built-qrcodegen" ]; then
    echo "== building qrcodegen for Windows"
    qr_work="$work/build-qrcodegen"
    rm -rf "$qr_work"
    mkdir -p "$qr_work" "$prefix/include/qrcodegen"
    (cd "$qr_work" && apt-get source -q --download-only qr-code-generator >"$qr_work/fetch.log" 2>&1) || true
    qr_archive="$(find "$qr_work" -maxdepth 1 -name 'qr-code-generator_*.orig.tar.gz' | head -n 1)"
    [ -n "$qr_archive" ] || { echo "error: could not fetch the Debian source of qr-code-generator" >&2; exit 1; }
    tar -xzf "$qr_archive" -C "$qr_work"
    qr_cpp="$(find "$qr_work" -path '*/cpp/qrcodegen.cpp' | head -n 1)"
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -c "$qr_cpp" -o "$qr_work/qrcodegen.o"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libqrcodegencpp.a" "$qr_work/qrcodegen.o"
    cp "$(dirname "$qr_cpp")/qrcodegen.hpp" "$prefix/include/qrcodegen/"
    touch "$prefix/.built-qrcodegen"
fi

# nlohmann/json is headers only, the same for every target: Debian's own (nlohmann-json3-dev), copied.
if [ ! -f "$prefix/.built-nlohmann-json" ]; then
    echo "== copying the nlohmann/json headers for Windows"
    [ -f /usr/include/nlohmann/json.hpp ] || { echo "error: nlohmann-json3-dev is not installed" >&2; exit 1; }
    rm -rf "$prefix/include/nlohmann"
    cp -R /usr/include/nlohmann "$prefix/include/"
    touch "$prefix/.built-nlohmann-json"
fi

gtest_source="$(fetch_source googletest)"
build_cmake googletest "$gtest_source" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON

echo "Windows libraries ready in $prefix"
