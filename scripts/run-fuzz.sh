#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 in build-fuzz (every library instrumented for
# coverage and ASan+UBSan, see the top CMakeLists) and fuzzes them.
#
#   scripts/run-fuzz.sh                   bounded run of every target (CI): a fixed number of
#                                         inputs from a fixed seed on a copy of its corpus, so
#                                         a finding reproduces and a clean run stays clean
#   scripts/run-fuzz.sh campaign TARGET [RUNS] [SECONDS]
#                                         a long campaign of one target (default 10 million
#                                         inputs, or SECONDS if that comes first; one worker,
#                                         under nice): new inputs go to a
#                                         work corpus, which is then merged (minimised) into
#                                         fuzz/corpus/NAME; findings go to build-fuzz/artifacts
#
# FUZZ_RUNS, FUZZ_SEED and FUZZ_SECONDS change the bounded run. FUZZ_MAX_LEN caps the input
# size of a campaign (libFuzzer's default otherwise) and FUZZ_TIMEOUT the seconds one input
# may take (default 300: a campaign shares the machine, and a busy core is not a hang).
# Every file in fuzz/findings/NAME (an input a campaign once crashed on, kept after its fix)
# is replayed before a target is fuzzed. Exits non-zero when a target finds a crash.
# TARGET is a name of fuzz/*_fuzz.cpp without the suffix (loader, text, obj, score, ogg, include).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}
seconds=${FUZZ_SECONDS:-150}  # a cap per target for slow machines
mode=${1:-bounded}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVIK_FUZZ=ON -DHALVIK_TESTS=OFF -DHALVIK_BENCH=OFF > build-fuzz.configure.log 2>&1 \
  || { cat build-fuzz.configure.log; exit 1; }

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "${source%.cpp}")")
done

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs the kept findings of a target; they must all pass now.
replay_findings() {
  local target=$1 name=$2
  local findings=(fuzz/findings/"$name"/*)
  [ -e "${findings[0]}" ] || return 0
  echo "== replaying ${#findings[@]} finding(s) of $target"
  "build-fuzz/fuzz/$target" -rss_limit_mb=4096 -timeout=60 "${findings[@]}" \
    > "build-fuzz/artifacts/$name.replay.log" 2>&1 \
    || { tail -30 "build-fuzz/artifacts/$name.replay.log" >&2; return 1; }
}

if [ "$mode" = campaign ]; then
  name=${2:?"usage: run-fuzz.sh campaign TARGET [RUNS] [SECONDS]"}
  total=${3:-10000000}
  limit=${4:-0}  # 0: no time limit
  target=${name}_fuzz
  [ -f "fuzz/$target.cpp" ] || { echo "no fuzz target fuzz/$target.cpp" >&2; exit 2; }
  cmake --build build-fuzz -j 2 --target "$target"
  work=build-fuzz/campaign/$name
  mkdir -p "$work" "fuzz/corpus/$name" "build-fuzz/artifacts/$name"
  echo "== campaign $target: $total inputs$([ "$limit" -gt 0 ] && echo " or $limit s")" \
    "(log: build-fuzz/campaign/$name.log)"
  replay_findings "$target" "$name"
  timeout=${FUZZ_TIMEOUT:-300}
  max_len=()
  [ -z "${FUZZ_MAX_LEN:-}" ] || max_len=(-max_len="$FUZZ_MAX_LEN")
  # Millions of inputs: a shorter allocation history and quarantine keep ASan's own cost
  # down without losing what it checks.
  export ASAN_OPTIONS=$ASAN_OPTIONS:malloc_context_size=0:quarantine_size_mb=16
  status=0
  nice -n 5 "build-fuzz/fuzz/$target" -runs="$total" -max_total_time="$limit" \
    -rss_limit_mb=4096 -timeout="$timeout" "${max_len[@]}" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name/" \
    "$work" "fuzz/corpus/$name" > "build-fuzz/campaign/$name.log" 2>&1 || status=$?
  grep -E "^(stat::|#[0-9]+ +DONE)|INITED|ERROR|SUMMARY" "build-fuzz/campaign/$name.log" | tail -15
  # Keep the corpus small: only inputs that add coverage, merged into the committed one.
  merged=$(mktemp -d)
  nice -n 5 "build-fuzz/fuzz/$target" -merge=1 -rss_limit_mb=4096 -timeout="$timeout" \
    "${max_len[@]}" "$merged" "fuzz/corpus/$name" "$work" \
    > "build-fuzz/campaign/$name.merge.log" 2>&1
  rm -rf "fuzz/corpus/$name" && mv "$merged" "fuzz/corpus/$name"
  chmod 755 "fuzz/corpus/$name"
  echo "corpus fuzz/corpus/$name: $(ls "fuzz/corpus/$name" | wc -l) inputs," \
    "$(du -sh "fuzz/corpus/$name" | cut -f1)"
  exit $status
fi

cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  work=build-fuzz/corpus/$name
  rm -rf "$work" && mkdir -p "$work" build-fuzz/artifacts/$name
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  replay_findings "$target" "$name" || { status=1; continue; }
  echo "== fuzzing $target: $runs inputs from seed $seed"
  if ! "build-fuzz/fuzz/$target" -seed="$seed" -runs="$runs" -max_total_time="$seconds" \
      -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="build-fuzz/artifacts/$name/" "$work"; then
    echo "fuzz target $target failed; see build-fuzz/artifacts/$name/" >&2
    status=1
  fi
done
exit $status
