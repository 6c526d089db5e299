#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libimgui-dev libopenmpt-dev libjpeg62-turbo-dev libpng-dev
  libstb-dev libtinyobjloader-dev fonts-dejavu-core fontconfig libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg
  # the manual pages and the desktop entry, checked by the tests; the
  # package's library dependencies, found by cpack through dpkg-shlibdeps
  gzip groff-base desktop-file-utils dpkg-dev
  # scripts/measure-show.sh answers the start menu through it
  xdotool
  # scripts/sound-check.sh plays the program through a private sound server
  pulseaudio pulseaudio-utils
  # scripts/sync-check.sh watches the program's window through the X Damage
  # extension (and records the sound with ffmpeg)
  libxdamage-dev
  # the compiler cache the test and web builds share between clones
  ccache
)
# `install-deps.sh fuzz` adds what scripts/fuzz.sh needs: clang with its
# sanitizer and libFuzzer runtimes.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
