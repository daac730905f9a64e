#!/usr/bin/env bash
# Soak: plays the built-in demo headless in a loop for DURATION seconds (default an hour) at a
# small size and samples resident memory and GL errors after every pass (halvik-soak). Not
# part of the tests. Prints one line per pass and a summary: growth after the first pass per
# hour and the GL error count; exits non-zero when GL reported an error.
#
#   scripts/soak.sh [DURATION_SECONDS] [WxH] [FPS]
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-3600}
size=${2:-160x120}
fps=${3:-30}
cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIK_TESTS=ON \
  -DHALVIK_BENCH=ON > build-soak.configure.log 2>&1 || { cat build-soak.configure.log; exit 1; }
cmake --build build-soak -j 2 --target halvik-soak
mkdir -p build-soak/logs
log=build-soak/logs/soak-$(date +%Y%m%d-%H%M%S).log
echo "== soak for $duration s at $size, $fps fps (log: $log)"
nice -n 19 build-soak/halvik-soak "$duration" "$size" "$fps" | tee "$log"
