#!/usr/bin/env bash
# Our bitmap operators against ImageMagick's nearest operations at 1024 x 1024, side by side
# in one run: both single-threaded, both as time spent inside the process per operation
# (bitmap_bench's time per compute; ImageMagick's own -bench timing of the command, less the
# same command without the operation, which makes the sources).
#
#   bench/imagemagick_side_by_side.sh [BITMAP_BENCH] [IMAGEMAGICK_ITERATIONS]
#
# BITMAP_BENCH defaults to build-release/bench/bitmap_bench (a Release build with
# -DHALVIK_BENCH=ON). Needs ImageMagick's convert (the imagemagick package). Prints one row
# per operator: our ms, ImageMagick's ms and how many times faster we are.
set -euo pipefail
cd "$(dirname "$0")/.."

bench=${1:-build-release/bench/bitmap_bench}
iterations=${2:-20}
[ -x "$bench" ] || { echo "no $bench: build it (cmake -DHALVIK_BENCH=ON, target bitmap_bench)" >&2; exit 2; }
command -v convert > /dev/null || { echo "no ImageMagick convert: install the imagemagick package" >&2; exit 2; }

export MAGICK_THREAD_LIMIT=1

# Milliseconds per run of a convert command line (writing nowhere), from ImageMagick's own
# -bench report: its first "Performance" line gives the iterations per second of the whole
# command (ImageMagick 6 adds a line per further pass, which is left out here).
magick_ms() {
  convert -limit thread 1 -bench "$iterations" "$@" null: 2>&1 |
    awk '/Performance\[1\]/ { for (i = 1; i <= NF; ++i) if ($i ~ /ips$/) { sub(/ips/, "", $i); ips = $i } }
         END { if (ips > 0) printf "%.3f", 1000 / ips; else print "nan" }'
}

# Milliseconds of the operation alone: the command less its sources.
magick_op_ms() {  # "sources..." -- operation...
  local sources=() op=()
  while [ "$1" != "--" ]; do sources+=("$1"); shift; done
  shift
  op=("$@")
  local whole base
  whole=$(magick_ms "${sources[@]}" "${op[@]}")
  base=${sources:+$(magick_ms "${sources[@]}")}
  awk -v w="$whole" -v b="${base:-0}" 'BEGIN { d = w - b; if (d < 0.001) d = 0.001; printf "%.3f", d }'
}

# Our times: the median of three repetitions, in ms.
ours=$("$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); print name, $3 }')
our_ms() { awk -v n="$1" '$1 == n { print $2 }' <<< "$ours"; }

source1024=(-size 1024x1024 "xc:rgb(10,20,30)")
source512=(-size 512x512 "xc:rgb(10,20,30)")

printf '%-26s %-44s %10s %12s %8s\n' "operator" "ImageMagick" "ours ms" "ImageMagick" "faster"
row() {  # our benchmark name, ImageMagick description, sources -- operation
  local name=$1 what=$2
  shift 2
  local us them
  us=$(our_ms "$name")
  them=$(magick_op_ms "$@")
  awk -v n="$name" -v w="$what" -v u="$us" -v t="$them" 'BEGIN {
    r = (u > 0) ? t / u : 0
    printf "%-26s %-44s %10.2f %12.2f %7.1fx%s\n", n, w, u, t, r, (r < 4 ? "  (below 4x)" : "") }'
}

row BM_Canvas "xc: (a filled canvas)" -- "${source1024[@]}"
row BM_Rect "-draw rectangle over a canvas" "${source1024[@]}" -- \
  -fill "rgba(200,100,50,0.63)" -draw "rectangle 64,64,191,191"
row BM_Gradient/0 "gradient: (linear)" -- -size 1024x1024 gradient:red-blue
row BM_Radial/3 "radial-gradient:" -- -size 1024x1024 radial-gradient:red-blue
row BM_Merge/0/0 "-compose over -composite" "${source1024[@]}" "xc:rgba(100,200,0,0.5)" -- \
  -compose over -composite
row BM_Transform2D "-distort SRT, bilinear" "${source1024[@]}" -- \
  -filter triangle -distort SRT "1.2,37"
row BM_ImageSize/0 "-resize 512 to 1024, point" "${source512[@]}" -- \
  -filter point -resize "1024x1024!"
row BM_ImageSize/1 "-resize 512 to 1024, triangle (bilinear)" "${source512[@]}" -- \
  -filter triangle -resize "1024x1024!"
row BM_PerlinNoise/0 "plasma:fractal" -- -seed 1 -size 1024x1024 plasma:fractal
