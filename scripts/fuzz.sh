#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds (default 60).
# Seeds are the workbooks the reader's unit tests write (no binary fixture is committed); the corpus
# grows in build-fuzz/corpus between runs. A crash, a sanitizer report, a hang or running out of the
# memory limit fails the script and leaves the input in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
if [ ! -f fuzz/CMakeLists.txt ]; then
  echo "no fuzz targets"
  exit 0
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

# The seeds: the reader tests, built as usual, copy each workbook they write into this folder.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target zelpan_unit_tests -j "$(nproc)"
seeds="$PWD/build-fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
ZELPAN_XLSX_SEED_DIR="$seeds" ./build/tests/zelpan_unit_tests --gtest_filter='Xlsx*' --gtest_brief=1 >/dev/null
echo "fuzz seeds: $(find "$seeds" -type f | wc -l) files"

# The targets, with clang, libFuzzer and the sanitizers.
ZELPAN_BUILD_DIR=build-fuzz ./scripts/build.sh -DZELPAN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELPAN_BUILD_TESTS=OFF

mkdir -p build-fuzz/artifacts
status=0
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -max_len=262144
           -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-")
  if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
  echo "fuzzing $name for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$target" "${options[@]}" "$corpus" "$seeds" \
      >"build-fuzz/$name.log" 2>&1; then
    tail -n 60 "build-fuzz/$name.log"
    echo "FAILED: $name (log in build-fuzz/$name.log)"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "build-fuzz/$name.log" || true
  fi
done
exit "$status"
