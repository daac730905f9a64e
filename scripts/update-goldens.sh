#!/usr/bin/env bash
# Renders the golden-frame suite and writes every picture that changed beyond the suite's
# tolerance over its committed golden (tests/golden/expected), printing what changed. Run
# it after a deliberate change to what the engine draws, look at the new pictures, and
# commit them with the change. Uses the Debug build of the test command (build-debug).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-debug/build.ninja ]; then
  cmake -S . -B build-debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVIK_BENCH=OFF > /dev/null
fi
cmake --build build-debug -j "$(nproc)" --target halvik_golden_tests
HALVIK_UPDATE_GOLDENS=1 HALVIK_SOURCE_DIR="$(pwd)" build-debug/tests/halvik_golden_tests
git status --short -- tests/golden/expected
