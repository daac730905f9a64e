#!/usr/bin/env bash
# The newcomer's path, checked: builds the player as the demo command does, verifies that
# every build-release path the README and the scripts name exists, and runs the player at
# the README's path headless for a few frames.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-player.sh

status=0
for path in $(grep -ohE '\bbuild-release/[A-Za-z0-9_./-]*[A-Za-z0-9_-]' README.md scripts/*.sh | sort -u); do
  if [ ! -e "$path" ]; then
    echo "newcomer check: README or scripts name $path, but the build has no such file" >&2
    status=1
  fi
done

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
build-release/halvik --frames "$frames" --to 0.1 --fps 30 --size 160x90 2>/dev/null
count=$(find "$frames" -name 'frame_*.png' | wc -l)
if [ "$count" -ne 3 ]; then
  echo "newcomer check: build-release/halvik wrote $count frames instead of 3" >&2
  status=1
fi
[ $status -eq 0 ] && echo "newcomer check: the README's paths exist and build-release/halvik renders headless"
exit $status
