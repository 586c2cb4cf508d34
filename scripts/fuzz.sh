#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if [ ! -f fuzz/CMakeLists.txt ]; then
  echo "no fuzz targets"
  exit 0
fi
