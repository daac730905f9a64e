#!/usr/bin/env bash
# The newcomer's path, checked: builds the player as the demo command does, verifies that
# every build-release path the README and the scripts name exists, that the soundtrack the
# build renders is where the player finds it, decodes to the song's length and meets its
# loudness targets, and runs the player at the README's path headless: a few frames, and a
# one-second video export that carries the soundtrack.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-player.sh

status=0
fail() {
  echo "newcomer check: $*" >&2
  status=1
}

for path in $(grep -ohE '\bbuild-release/[A-Za-z0-9_./-]*[A-Za-z0-9_-]' README.md scripts/*.sh | sort -u); do
  [ -e "$path" ] || fail "README or scripts name $path, but the build has no such file"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The soundtrack beside the player: decodes whole, 98 bars at 120 BPM (196 s), integrated
# loudness -14 LUFS +-1 and true peak at most -1 dBTP (ffmpeg's ebur128 meter; its last
# summary is the real one).
soundtrack=build-release/xv-halvik.ogg
if [ ! -f "$soundtrack" ]; then
  fail "the build rendered no $soundtrack"
else
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$soundtrack")
  awk -v d="$duration" 'BEGIN { exit !(d > 195.9 && d < 196.1) }' \
    || fail "$soundtrack lasts $duration s instead of 196 s"
  ffmpeg -nostdin -nostats -xerror -i "$soundtrack" -filter_complex ebur128=peak=true -f null - \
    2> "$scratch/loudness.txt" || fail "$soundtrack does not decode: $(tail -1 "$scratch/loudness.txt")"
  integrated=$(awk '/Summary:/ { summary = 1 } summary && /I:/ { value = $2 } END { print value }' \
    "$scratch/loudness.txt")
  truePeak=$(awk '/Summary:/ { summary = 1 } summary && /Peak:/ { value = $2 } END { print value }' \
    "$scratch/loudness.txt")
  awk -v i="$integrated" 'BEGIN { exit !(i != "" && i >= -15 && i <= -13) }' \
    || fail "$soundtrack has an integrated loudness of ${integrated:-?} LUFS instead of -14 +-1"
  awk -v p="$truePeak" 'BEGIN { exit !(p != "" && p <= -1) }' \
    || fail "$soundtrack has a true peak of ${truePeak:-?} dBTP, above -1"
fi

# Headless frames, and a short export with the soundtrack found beside the player.
build-release/halvik --frames "$scratch/frames" --to 0.1 --fps 30 --size 160x90 2>/dev/null
count=$(find "$scratch/frames" -name 'frame_*.png' | wc -l)
[ "$count" -eq 3 ] || fail "build-release/halvik wrote $count frames instead of 3"
build-release/halvik --export "$scratch/demo.mkv" --to 1 --fps 10 --size 160x90 2>/dev/null \
  || fail "build-release/halvik could not export a second of video"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$scratch/demo.mkv" \
  2>/dev/null | tr '\n' ' ')
[ "$streams" = "video audio " ] \
  || fail "the exported video has the streams '$streams' instead of 'video audio '"

[ $status -eq 0 ] && echo "newcomer check: the README's paths exist, the soundtrack" \
  "($integrated LUFS, true peak $truePeak dBTP, $duration s) plays beside the player," \
  "and build-release/halvik renders and exports headless with it"
exit $status
