#!/usr/bin/env bash
# The render farm against one process, in one run: the demo exported at 1920x1080 and 60 fps
# (a) by one player process, as `halvik --export` does, and (b) by `halvik-tool farm` with
# 2 local job slots, each pinned to one core (taskset) with one llvmpipe thread
# (LP_NUM_THREADS=1) and one bitmap thread. Prints frames per second of both, where the farm's
# time went (loading the project in every chunk, catching the simulations up to each chunk's
# first frame, joining the segments and muxing the soundtrack), and a projection for N
# machines of 2 slots each from the measured per-chunk overhead.
#
#   bench/farm_bench.sh [--to SECONDS] [--from SECONDS] [--size WxH] [--fps N]
#                       [--build DIR] [--keep DIR]
#
# The whole demo (the default) takes about an hour on two cores; --to 10 shows the figures of
# the first ten seconds in a few minutes. DIR defaults to build-release (built by
# scripts/build-player.sh when it is missing). --keep DIR keeps both videos there.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-release
size=1920x1080
fps=60
range=()
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --to|--from) range+=("$1" "$2"); shift 2 ;;
    --size) size=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "farm_bench: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ ! -x "$build/halvik" ] || [ ! -x "$build/halvik-tool" ]; then
  [ "$build" = build-release ] || { echo "farm_bench: no player in $build" >&2; exit 2; }
  echo "farm_bench: building the player in build-release" >&2
  ./scripts/build-player.sh >&2
fi
for program in parallel taskset ffmpeg ffprobe; do
  command -v "$program" > /dev/null \
    || { echo "farm_bench: $program is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
player=$(realpath "$build/halvik")
tool=$(realpath "$build/halvik-tool")
# The farm looks for the soundtrack beside its player, here the pinning wrapper: name it.
music=()
[ -f "$build/xv-halvik.ogg" ] && music=(--music "$(realpath "$build/xv-halvik.ogg")")

work=$(mktemp -d "${TMPDIR:-/tmp}/farm_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The farm's player: the real one on the core of its job slot (GNU parallel numbers the slots
# from 1 in PARALLEL_JOBSLOT), with one rendering thread.
cat > "$work/pinned-player" <<EOF
#!/bin/sh
core=\$(( (\${PARALLEL_JOBSLOT:-1} - 1) % $(nproc) ))
LP_NUM_THREADS=1 HALVIK_BITMAP_THREADS=1 exec taskset -c "\$core" '$player' "\$@"
EOF
chmod +x "$work/pinned-player"

seconds_of() {  # command...: runs it, prints its wall time in seconds on stdout
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

frames_of() {
  ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1"
}

echo "farm_bench: $size at $fps fps ${range[*]:-(the whole demo)}; one process first" >&2
single_s=$(seconds_of "$player" --export "$work/single.mkv" --size "$size" --fps "$fps" \
  "${range[@]}" 2> "$work/single.log") || { cat "$work/single.log" >&2; exit 1; }
echo "farm_bench: the farm of 2 pinned slots" >&2
farm_s=$(seconds_of "$tool" farm -o "$work/farm.mkv" --player "$work/pinned-player" --jobs 2 \
  --size "$size" --fps "$fps" "${music[@]}" "${range[@]}" 2> "$work/farm.log") \
  || { cat "$work/farm.log" >&2; exit 1; }
summary=$(grep '^farm: .* frames in .* joining and muxing' "$work/farm.log") \
  || { cat "$work/farm.log" >&2; exit 1; }
chunks=$(sed -n 's/^farm: .* in \([0-9]*\) chunks on .*/\1/p' "$work/farm.log")
single_frames=$(frames_of "$work/single.mkv")
farm_frames=$(frames_of "$work/farm.mkv")
[ "$single_frames" = "$farm_frames" ] \
  || { echo "farm_bench: the farm made $farm_frames frames, one process $single_frames" >&2; exit 1; }
# Both videos carry the soundtrack: a figure for a silent farm would compare less work.
for video in single farm; do
  [ -n "$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 \
    "$work/$video.mkv")" ] || { echo "farm_bench: the $video video has no sound" >&2; exit 1; }
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work/single.mkv" "$work/farm.mkv" "$keep/"
fi

# The summary line: "farm: F frames in T s (...); chunks R s (S s of slot time: loading L s,
# catching up C s); joining and muxing J s (P %)".
echo "$summary" | awk -v frames="$farm_frames" -v single="$single_s" -v wall="$farm_s" \
  -v chunks="$chunks" -v size="$size" -v fps="$fps" '
{
  for (i = 1; i <= NF; ++i) {
    if ($i == "chunks" && $(i + 1) ~ /^[0-9.]+$/) render = $(i + 1)
    if ($i == "of" && $(i + 1) == "slot") slot = substr($(i - 2), 2)
    if ($i == "loading") loading = $(i + 1)
    if ($i == "catching") catching = $(i + 2)
    if ($i == "muxing") joining = $(i + 1)
  }
}
END {
  printf "%d frames at %s, %s fps\n", frames, size, fps
  printf "%-34s %9.1f s  %6.2f frames/s\n", "one process (both cores)", single, frames / single
  printf "%-34s %9.1f s  %6.2f frames/s  (%.2fx)\n", "farm, 2 pinned slots, " chunks " chunks", \
    wall, frames / wall, single / wall
  printf "  chunks rendering               %9.1f s\n", render
  printf "  slot time                      %9.1f s\n", slot
  printf "    loading the project          %9.1f s  %5.1f %% of the slot time\n", loading, 100 * loading / slot
  printf "    catching simulations up      %9.1f s  %5.1f %% of the slot time\n", catching, 100 * catching / slot
  printf "  joining and muxing             %9.2f s  %5.2f %% of the farm'"'"'s time\n", joining, 100 * joining / wall
  # Per chunk: loading and catching up; per frame on one slot: the rest of the slot time.
  overhead = (loading + catching) / chunks
  perFrame = (slot - loading - catching) / frames
  startup = wall - render - joining
  printf "per chunk overhead %.2f s, per frame on one slot %.3f s, start-up %.1f s\n", \
    overhead, perFrame, startup
  printf "projection for N machines of 2 slots (chunks planned as the farm plans them; the\n"
  printf "overhead per chunk as measured here at %d chunks):\n", chunks
  for (n = 1; n <= 16; n *= 2) {
    slots = 2 * n
    # 4 per slot, none shorter than 5 s unless every slot needs one, at most one per frame.
    longEnough = int(frames / (5 * fps))
    m = 4 * slots
    if (m > (slots > longEnough ? slots : longEnough)) m = (slots > longEnough ? slots : longEnough)
    if (m > frames) m = frames
    t = startup + (frames * perFrame + m * overhead) / slots + joining
    printf "  %2d machine%s %9.1f s  %7.2f frames/s\n", n, n == 1 ? " " : "s", t, frames / t
  }
}'
