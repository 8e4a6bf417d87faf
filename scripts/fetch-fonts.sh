#!/usr/bin/env bash
# Fetches the four DM Sans typefaces that both plug-ins embed, and the font's licence, from the npm
# package @expo-google-fonts/dm-sans at a pinned version, into build-assets/ (or VELMORA_FONTS_DIR).
# Every file must match its SHA-256 in assets/dm-sans.sha256; files already there and intact are kept.
set -euo pipefail

cd "$(dirname "$0")/.."

version=0.4.2
sums="$PWD/assets/dm-sans.sha256"
fonts_dir="${VELMORA_FONTS_DIR:-$PWD/build-assets/dm-sans-$version}"

intact() { [ -d "$fonts_dir" ] && (cd "$fonts_dir" && sha256sum --check --quiet --strict "$sums" >/dev/null 2>&1); }

if intact; then
    exit 0
fi

if ! command -v npm >/dev/null; then
    sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -q --no-install-recommends npm
fi

download="$(mktemp -d)"
trap 'rm -rf "$download"' EXIT

# npm checks the package against the registry's integrity hash; the files are checked again below.
(cd "$download" && npm pack --silent "@expo-google-fonts/dm-sans@$version" >/dev/null)
tar -xzf "$download"/expo-google-fonts-dm-sans-"$version".tgz -C "$download"

mkdir -p "$fonts_dir"
for weight in 400Regular 500Medium 600SemiBold 700Bold; do
    cp "$download/package/$weight/DMSans_$weight.ttf" "$fonts_dir/"
done
cp "$download/package/LICENSE_FONT" "$fonts_dir/"

if ! (cd "$fonts_dir" && sha256sum --check --strict "$sums"); then
    echo "DM Sans $version from npm does not match assets/dm-sans.sha256" >&2
    rm -rf "$fonts_dir"
    exit 1
fi
echo "DM Sans $version: $fonts_dir"
