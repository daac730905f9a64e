#!/usr/bin/env bash
# Builds the player the way the README's demo command does: a Release build in build-release
# with the player and the tool at its top (build-release/halvik, build-release/halvik-tool)
# and their man pages (build-release/man/halvik.1, halvik-tool.1), which the README names.
# Shared by run-demo.sh and the test command's newcomer check, so the two cannot drift.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIK_TESTS=OFF \
  -DHALVIK_BENCH=OFF > build-release.configure.log 2>&1 || { cat build-release.configure.log; exit 1; }
cmake --build build-release -j "$(nproc)" --target halvik halvik-tool halvik_man_pages
