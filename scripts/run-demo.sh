#!/usr/bin/env bash
# Installs what is missing, builds the player (and its soundtrack, build-release/xv-halvik.ogg,
# which the player finds beside itself) and plays the demo. Without a display it exports the
# demo with the soundtrack to a video file instead and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build-player.sh
player=build-release/halvik
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
fi
mkdir -p out
# Without options of its own the export takes a size and rate that a software GL renderer
# finishes in a few minutes; pass --size, --fps, --quality and so on to choose others.
if [ $# -eq 0 ]; then
  set -- --size 640x360 --aspect 16:9 --fps 30 --quality low --samples 0
fi
echo "run-demo: no display found; exporting the demo to out/halvik.mkv ($*)"
"$player" --export out/halvik.mkv "$@"
echo "run-demo: the demo is in $(pwd)/out/halvik.mkv"
