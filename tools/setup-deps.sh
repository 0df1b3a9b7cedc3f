#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
set -euo pipefail
PKGS=(cmake g++ pkg-config ninja-build qt6-base-dev qt6-charts-dev
  qt6-connectivity-dev qt6-serialport-dev qt6-multimedia-dev libqt6sql6-sqlite
  libqt6sql6-psql qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n libfftw3-dev zlib1g-dev libftdi1-dev libusb-1.0-0-dev
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth socat
  fonts-dejavu-core mdbtools mdbtools-dev libxkbcommon-dev libsoxr-dev
  clang libclang-rt-14-dev libedf-dev postgresql)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -o DPkg::Lock::Timeout=300 >/dev/null
$SUDO apt-get install -y -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"
