#!/usr/bin/env bash
# The extra CPU of the headset's ten-band equaliser at 48 kHz. A private
# PipeWire (with WirePlumber and its own session bus) has a null sink standing
# for the simulated headset; ruvemoctl turns equaliser preset 1 on through the
# audio configuration library, exactly as the headset page does, so the chain
# is the library's own drop-in, loaded live by ruvemo-sound-chain. A stereo
# 48 kHz stream plays for N seconds straight to the sink and then through the
# chain; then the server is restarted, so that it loads the drop-in itself,
# and the chain is measured again. The CPU time of the pipewire process and of
# ruvemo-sound-chain over each window is read from /proc.
#
# Usage: bench/equaliser_cpu.sh [--build DIR] [--seconds N]
#   --build DIR   build folder holding bin/ruvemoctl and the SDK folder with
#                 libosconf.so and ruvemo-sound-chain (default build/release)
#   --seconds N   length of each window (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
seconds=20
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
for p in pipewire wireplumber pw-play pw-dump dbus-daemon python3; do
  command -v "$p" >/dev/null || { echo "skipped: $p is missing (scripts/bootstrap)"; exit 0; }
done
ctl=$(cd "$build/bin" 2>/dev/null && pwd)/ruvemoctl
[ -x "$ctl" ] || { echo "no $build/bin/ruvemoctl: build first (docs/BENCHMARKS.md)" >&2; exit 1; }
[ -x "$build/share/ruvemo/SDK/ruvemo-sound-chain" ] || {
  echo "no ruvemo-sound-chain in $build: libpipewire-0.3-dev missing (scripts/bootstrap)" >&2
  exit 1
}

dir=$(mktemp -d /tmp/ruvemo-eqbench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do [ "$p" -gt 1 ] && kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/run" "$dir/state" "$dir/data" "$dir/cfg/pipewire/pipewire.conf.d"
chmod 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/cfg" XDG_STATE_HOME="$dir/state"
export XDG_DATA_HOME="$dir/data" HOME="$dir" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
export RUVEMO_AUDIO_STATE="$dir/headset.json"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR RUVEMO_ALSA_CARD
conf="$dir/cfg/pipewire/pipewire.conf.d"
cat >"$conf/00-headset.conf" <<'CONF'
context.objects = [
  { factory = adapter args = { factory.name = support.null-audio-sink
      node.name = simulated_headset_sink media.class = Audio/Sink audio.position = [ FL FR ] } }
]
CONF
python3 -c "
import wave, struct, random
w = wave.open('$dir/noise.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
r = random.Random(1)
w.writeframes(b''.join(struct.pack('<hh', r.randint(-3000, 3000), r.randint(-3000, 3000)) for _ in range(48000 * 2)))
"

dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null &
pids+=($!)
sleep 0.5
server() {
  pipewire >>"$dir/pipewire.log" 2>&1 &
  pw=$!
  pids+=($pw)
  sleep 1.5
  wireplumber >>"$dir/wireplumber.log" 2>&1 &
  wp=$!
  pids+=($wp)
  sleep 2.5
}
server

# CPU ticks of the server and of the chain's own process, where there is one.
ticks() {
  local total=0 p
  for p in $pw $(pgrep -f "ruvemo-sound-chain $conf" || true); do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)
measure() {  # target
  local end=$((SECONDS + seconds)) before after
  before=$(ticks)
  while ((SECONDS < end)); do pw-play --target "$1" "$dir/noise.wav"; done
  after=$(ticks)
  python3 -c "print(f'{($after - $before) / $hz / $seconds * 100:.2f}')"
}

direct=$(measure simulated_headset_sink)
"$ctl" headset audio --eq-preset 1 >/dev/null
[ -f "$conf/ruvemo-headset-equaliser.conf" ] || { echo "the library wrote no drop-in" >&2; exit 1; }
live=$(measure ruvemo_headset_equaliser)
# The server restarted: the chain now runs inside it, from the drop-in.
kill "$wp" "$pw"
wait "$wp" "$pw" 2>/dev/null || true
server
loaded=$(measure ruvemo_headset_equaliser)
echo "CPU of one core, stereo 48 kHz, ${seconds} s each:"
echo "  straight to the sink                          ${direct} %"
echo "  through the equaliser, loaded live            ${live} % (pipewire + ruvemo-sound-chain)"
echo "  through the equaliser, loaded by the server   ${loaded} %"
python3 -c "print(f'extra: {$live - $direct:.2f} % live, {$loaded - $direct:.2f} % in the server')"
