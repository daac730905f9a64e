#!/usr/bin/env bash
# Our bitmap operators against ImageMagick's nearest operations at 1024 x 1024, side by side
# in one run, as time spent inside the process per operation: bitmap_bench's time per
# compute (on one thread and on every core), and ImageMagick single-threaded, timed by its
# own -bench.
#
#   bench/imagemagick_side_by_side.sh [BITMAP_BENCH] [REPEATS]
#
# A command line that ran the operation once would mostly time ImageMagick making its
# sources, so each operation runs REPEATS times (default 8) in one command, on its own copy
# of the sources (-clone), and the same command with only the copies is subtracted:
#   (time of sources + REPEATS x (copy + operation) - time of sources + REPEATS x copy) / REPEATS.
# Generators (a filled canvas, gradients, noise) make REPEATS pictures and divide.
#
# BITMAP_BENCH defaults to build-bench/bench/bitmap_bench, built there (Release, benchmarks on)
# when it is missing. Needs ImageMagick's convert (the imagemagick package). Prints one row
# per operator: our ms on one thread and on all cores, ImageMagick's ms, and how many times
# faster we are on one thread and on all cores.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${1:-build-bench/bench/bitmap_bench}
repeats=${2:-8}
iterations=5
if [ ! -x "$bench" ]; then
  [ $# -eq 0 ] || { echo "no benchmark $bench" >&2; exit 2; }
  echo "building the bitmap benchmark in build-bench (Release)" >&2
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIK_TESTS=ON \
    -DHALVIK_BENCH=ON > build-bench.configure.log 2>&1 \
    || { cat build-bench.configure.log >&2; exit 1; }
  cmake --build build-bench -j "$(nproc)" --target bitmap_bench >&2
fi
# A stand-in convert may sit before the real one on PATH; take ImageMagick's own.
convert=$(command -v convert-im6.q16 || command -v convert || true)
"$convert" -version 2>/dev/null | grep -q ImageMagick \
  || { echo "no ImageMagick convert: install the imagemagick package" >&2; exit 2; }

export MAGICK_THREAD_LIMIT=1

# Milliseconds per run of a convert command line (writing nowhere), from ImageMagick's own
# -bench report, single-threaded: its "Performance[1]" line gives the iterations per second.
magick_ms() {
  "$convert" -limit thread 1 -bench "$iterations" "$@" null: 2>&1 |
    awk '/Performance\[1\]/ { for (i = 1; i <= NF; ++i) if ($i ~ /ips$/) { sub(/ips/, "", $i); ips = $i } }
         END { if (ips > 0) printf "%.4f", 1000 / ips; else print "nan" }'
}

# Milliseconds of one operation on copies of the sources: "sources..." -- operation...
magick_op_ms() {
  local sources=() op=() with=() without=() clones
  while [ "$1" != "--" ]; do sources+=("$1"); shift; done
  shift
  op=("$@")
  clones=$(awk -v n="$(count_images "${sources[@]}")" 'BEGIN { s = "0"; for (i = 1; i < n; ++i) s = s "," i; print s }')
  for ((k = 0; k < repeats; ++k)); do
    with+=("(" -clone "$clones" "${op[@]}" ")")
    without+=("(" -clone "$clones" ")")
  done
  local a b
  a=$(magick_ms "${sources[@]}" "${with[@]}")
  b=$(magick_ms "${sources[@]}" "${without[@]}")
  awk -v a="$a" -v b="$b" -v k="$repeats" 'BEGIN { d = (a - b) / k; if (d < 0.001) d = 0.001; printf "%.3f", d }'
}

# Milliseconds of a generator: REPEATS pictures in one command.
magick_generator_ms() {
  local all=()
  for ((k = 0; k < repeats; ++k)); do all+=("$@"); done
  awk -v a="$(magick_ms "${all[@]}")" -v k="$repeats" 'BEGIN { printf "%.3f", a / k }'
}

# The number of images a source list makes (its xc:, gradient: ... words).
count_images() {
  local n=0 word
  for word in "$@"; do [[ "$word" == *:* ]] && n=$((n + 1)); done
  echo "$n"
}

# Our times: the median of three repetitions, in ms, with the given number of workers.
our_times() {
  HALVIK_BITMAP_THREADS=$1 "$bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"?,/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); print name, $3 }'
}
single=$(our_times 1)
all=$(our_times "")
cores=$(nproc)
our_ms() { awk -v n="$2" '$1 == n { print $2 }' <<< "$1"; }

source1024=(-size 1024x1024 "xc:rgb(10,20,30)")
source512=(-size 512x512 "xc:rgb(10,20,30)")

printf '%-18s %-40s %9s %9s %12s %7s %7s\n' "operator" "ImageMagick" "ours 1" "ours $cores" \
  "ImageMagick" "x 1" "x $cores"
report() {  # our benchmark name, ImageMagick description, ImageMagick ms
  awk -v n="$1" -v w="$2" -v u="$(our_ms "$single" "$1")" -v m="$(our_ms "$all" "$1")" -v t="$3" \
    'BEGIN {
       r1 = (u > 0) ? t / u : 0; rm = (m > 0) ? t / m : 0
       printf "%-18s %-40s %9.2f %9.2f %12.2f %6.1fx %6.1fx%s\n", n, w, u, m, t, r1, rm,
              (rm < 4 ? "  (below 4x)" : "") }'
}
row() {  # name, description, sources -- operation
  local name=$1 what=$2
  shift 2
  report "$name" "$what" "$(magick_op_ms "$@")"
}
generator() {  # name, description, generator arguments
  local name=$1 what=$2
  shift 2
  report "$name" "$what" "$(magick_generator_ms "$@")"
}

generator BM_Canvas "xc: (a filled canvas)" "${source1024[@]}"
row BM_Rect "-draw rectangle, 25% of the picture" "${source1024[@]}" -- \
  -fill "rgba(200,100,50,0.63)" -draw "rectangle 256,256,767,767"
generator BM_Gradient/0 "gradient: (linear)" -size 1024x1024 gradient:red-blue
generator BM_Radial/3 "radial-gradient:" -size 1024x1024 radial-gradient:red-blue
row BM_Merge/0/0 "-compose over -composite" "${source1024[@]}" "xc:rgba(100,200,0,0.5)" -- \
  -compose over -composite
row BM_Transform2D "-distort SRT, bilinear" "${source1024[@]}" -- \
  -filter triangle -distort SRT "1.2,37"
row BM_ImageSize/0 "-resize 512 to 1024, point" "${source512[@]}" -- \
  -filter point -resize "1024x1024!"
row BM_ImageSize/1 "-resize 512 to 1024, triangle (bilinear)" "${source512[@]}" -- \
  -filter triangle -resize "1024x1024!"
generator BM_PerlinNoise/0 "plasma:fractal" -seed 1 -size 1024x1024 plasma:fractal
