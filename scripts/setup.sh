#!/usr/bin/env bash
# Installs whatever the build, the tests and the examples need and the
# machine lacks (Debian packages). Run as root or with sudo available.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libxmu-dev
  xvfb xauth x11-utils mesa-utils openbox strace xfonts-75dpi xdotool
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  imagemagick python3-pil python3-numpy
  libopenscenegraph-dev python3-ezdxf gdal-bin python3-gdal
)
# Further packages can be asked for on the command line.
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
