#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a Debug build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Between them the demo command's
# Release build is checked, and the release made from it (scripts/test-release.sh). Then
# the fuzz targets run for a bounded time. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
export HALVIK_REQUIRE_ALL=1  # every package is installed now: a test must not skip for lack of one
build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DHALVIK_BENCH=OFF "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
}

echo "== Debug build and tests"
build build-debug -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-debug --output-on-failure -j "$jobs"

echo "== The demo command's build and player path"
./scripts/check-newcomer-path.sh

echo "== The release: the Debian package and the portable folder, run in minimal roots"
./scripts/test-release.sh

echo "== ASan+UBSan build and tests"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build build-asan -DCMAKE_BUILD_TYPE=Debug -DHALVIK_SANITIZE=ON
ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -x scripts/run-fuzz.sh ]; then
  echo "== Fuzzing (bounded)"
  ./scripts/run-fuzz.sh
fi
