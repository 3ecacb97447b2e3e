#!/usr/bin/env bash
# Installs the Debian 12 packages Kavrelo needs to build, run and test, when any is missing.
# As root it runs apt-get itself; otherwise it prints the exact command to run and fails.
# Usage: scripts/setup.sh [--package] [--ci] [--bench]
#   --package  adds the tools that build the Debian package (dpkg-shlibdeps)
#   --ci       adds those, the checkers of the package (lintian), menu entry and metadata, and
#              clang with its fuzzer runtime for the fuzz targets
#   --bench    adds what the benchmarks compare with or watch by: xdotool (the first window by
#              hand), pandas, Miller and GNU time (the statistics against other tools on one file)
set -euo pipefail

packages=(
  cmake g++ make git pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  libqt6svg6           # draws the program's SVG icon
  fonts-wqy-microhei   # CJK glyphs: the interface is in Chinese
  xvfb xauth           # headless runs of the real window (screenshots)
  libmosquitto-dev     # the MQTT output
  mosquitto mosquitto-clients openssl  # the broker, mosquitto_passwd/_sub and certificates the tests make
)
for option in "$@"; do
  case "$option" in
    --package) packages+=(dpkg-dev file) ;;
    --bench) packages+=(xdotool python3-pandas miller time) ;;
    --ci) packages+=(dpkg-dev file lintian desktop-file-utils appstream clang-14 libclang-rt-14-dev) ;;
    *) echo "scripts/setup.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
