#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (ASan + UBSan) in build-fuzz and runs each on a
# copy of its seed corpus for a fixed number of inputs from a fixed seed (about a minute), so
# a run is repeatable: a finding reproduces, and a clean run stays clean. FUZZ_RUNS and
# FUZZ_SEED change that for longer explorations. Exits non-zero when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}
seconds=${FUZZ_SECONDS:-240}  # a cap for slow machines
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVIK_FUZZ=ON -DHALVIK_TESTS=OFF -DHALVIK_BENCH=OFF > build-fuzz.configure.log 2>&1 \
  || { cat build-fuzz.configure.log; exit 1; }

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "${source%.cpp}")")
done
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  work=build-fuzz/corpus/$name
  rm -rf "$work" && mkdir -p "$work" build-fuzz/artifacts/$name
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  echo "== fuzzing $target: $runs inputs from seed $seed"
  if ! "build-fuzz/fuzz/$target" -seed="$seed" -runs="$runs" -max_total_time="$seconds" \
      -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="build-fuzz/artifacts/$name/" "$work"; then
    echo "fuzz target $target failed; see build-fuzz/artifacts/$name/" >&2
    status=1
  fi
done
exit $status
