#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libzip-dev libexpat1-dev libicu-dev libpcre2-dev nlohmann-json3-dev
  libspdlog-dev libfmt-dev libssl-dev libcereal-dev libxlsxwriter-dev zlib1g-dev
  libgtest-dev clang
  tcl8.6-dev tk8.6-dev libx11-dev libfontconfig-dev
  xvfb xauth x11-apps imagemagick
  fonts-dejavu-core fonts-liberation2 fonts-symbola
  qpdf poppler-utils
)
if [ "${ZELPAN_WITH_LIBREOFFICE:-0}" = "1" ]; then
  packages+=(libreoffice-calc-nogui)
fi
# The interface fonts the GUI tests lay the window out in, one run each (tests/CMakeLists.txt). Only for
# the tests: installed, Lato becomes the window's font on most displays.
if [ "${ZELPAN_WITH_TEST_FONTS:-0}" = "1" ]; then
  packages+=(fonts-lato fonts-cantarell fonts-noto-core fonts-open-sans fonts-freefont-ttf)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
