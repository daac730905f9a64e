#!/usr/bin/env bash
# Run by scripts/test-release.sh inside a minimal desktop root, as the user: an X server
# (Xvfb, SIZE), a sound server with a null sink whose monitor is recorded, and the portable
# folder's player started with no options. The setup dialog must show (a screenshot of the X
# screen), Enter starts the demo, which draws and plays, and Escape ends it with code 0.
# Usage: release-desktop-check.sh PLAYER SIZE OUT [OPTION...]; with options (which skip the
# dialog) the demo window is the first. Writes into OUT: dialog.xwd, demo.xwd,
# sound.raw (s16le, 44100 Hz, stereo), player.err, exit-code and steps.log; exits non-zero
# when a step does not happen.
set -uo pipefail
player=$1 size=$2 out=$3
shift 3
mkdir -p "$out"
log() { echo "$*" >> "$out/steps.log"; }
export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export DISPLAY=:7
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  pulseaudio --kill 2> /dev/null
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp -noreset > "$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=room" --load=module-always-sink > "$out/pulse.log" 2>&1 \
  || { log "the sound server did not start"; exit 1; }
pactl set-default-sink room
parec -d room.monitor --format=s16le --rate=44100 --channels=2 > "$out/sound.raw" &
pids+=($!)

# window_other_than ID SECONDS: a visible window titled as the player's other than ID.
window_other_than() {
  local except=$1 id
  for _ in $(seq $(($2 * 10))); do
    for id in $(xdotool search --onlyvisible --name '^tavok::halvik$' 2> /dev/null); do
      [ "$id" != "$except" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

"$player" "$@" > /dev/null 2> "$out/player.err" &
player_pid=$!
pids+=($player_pid)
dialog=none
if [ $# -eq 0 ]; then
  dialog=$(window_other_than none 60) || { log "no dialog appeared"; exit 1; }
  sleep 1
  xwd -root -silent > "$out/dialog.xwd"
  log "dialog $dialog"
  xdotool windowfocus --sync "$dialog" sleep 0.3 key Return
fi
demo=$(window_other_than "$dialog" 120) || { log "no demo window"; exit 1; }
log "demo $demo"
sleep 8
xwd -root -silent > "$out/demo.xwd"
xdotool windowfocus --sync "$demo" sleep 0.3 key Escape
for _ in $(seq 100); do kill -0 "$player_pid" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$player_pid" 2> /dev/null; then
  log "the player did not end after Escape"
  exit 1
fi
wait "$player_pid"
echo $? > "$out/exit-code"
log "ended"
