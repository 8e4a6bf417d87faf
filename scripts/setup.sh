#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs, builds both plug-ins against the production
# service, and installs the VST3 bundles into ~/.vst3. Run as root (or with sudo rights for apt).
set -euo pipefail

cd "$(dirname "$0")/.."

packages=(
    juce-modules-source libcurl4-openssl-dev libqrcodegencpp-dev libsecret-1-dev libwebp-dev
    libpng-dev libturbojpeg0-dev nlohmann-json3-dev libfontconfig-dev
    libgtest-dev libbenchmark-dev cmake g++ make patch pkg-config ccache fonts-dejavu-core python3
    # Typefaces of the system that names in Japanese and emoji fall back to, for the tests that draw them.
    fonts-vlgothic fonts-symbola
    xvfb xauth openbox libxtst-dev dbus dbus-x11 gnome-keyring unzip zip openssl ca-certificates libssl-dev
    zbar-tools
    ardour
)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

export DEBIAN_FRONTEND=noninteractive
sudo_if_needed apt-get update -q
# libcurl4-openssl-dev (our HTTP exchange on Linux) in the same install, so that the JUCE package's
# dependency on a curl development package takes it.
sudo_if_needed apt-get install -y -q --no-install-recommends "${packages[@]}"

# The DM Sans typefaces the plug-ins embed, from npm, checked against assets/dm-sans.sha256. npm is
# installed only where no npm exists: a Node.js that brings its own conflicts with Debian's package.
bash scripts/fetch-fonts.sh

build_type="${BUILD_TYPE:-Release}"
cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" -DVELMORA_BUILD_TESTS=OFF ${VELMORA_CMAKE_ARGS:-}
cmake --build build --parallel "${VELMORA_JOBS:-$(nproc)}"

# The user's own VST3 folder, also when the environment names no home.
vst3_dir="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.vst3"
mkdir -p "$vst3_dir"
for bundle in "Velmora Mixvane" "Velmora Lanecast"; do
    rm -rf "$vst3_dir/$bundle.vst3"
    cp -R "$(find build -type d -path "*/VST3/$bundle.vst3" | head -n 1)" "$vst3_dir/"
done
cp "$(find build -type f -path "*/VST3/DM Sans License.txt" | head -n 1)" "$vst3_dir/"

echo "Installed: $vst3_dir/Velmora Mixvane.vst3 and $vst3_dir/Velmora Lanecast.vst3"
