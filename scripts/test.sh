#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: unit, GUI (under Xvfb) and tool tests,
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then the reader's fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
ZELPAN_WITH_LIBREOFFICE=1 ZELPAN_WITH_TEST_FONTS=1 ./scripts/install-deps.sh

jobs="$(nproc)"
./scripts/build.sh
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" --timeout 300)

# The same unit tests with the sanitizers.
# -O1 without debug information keeps this second build short; the sanitizers still report source lines
# through the symbol table.
ZELPAN_BUILD_DIR=build-asan ./scripts/build.sh -DZELPAN_SANITIZE=ON -DZELPAN_BUILD_GUI=OFF -DZELPAN_BUILD_BENCH=OFF \
  -DZELPAN_RELEASE_FLAGS="-O1 -DNDEBUG"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" -L unit --timeout 600)

./scripts/fuzz.sh "${ZELPAN_FUZZ_SECONDS:-60}"
