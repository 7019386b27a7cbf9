#!/usr/bin/env bash
# PipeWire's extra CPU for the headset's ten-band equaliser at 48 kHz: a
# private PipeWire (with WirePlumber and its own session bus) whose null sink
# stands for the headset; a stereo 48 kHz stream plays for N seconds straight
# to the sink and then through the equaliser's chain (band 3 at +6 dB, as
# ruvemo writes it); the CPU time of the pipewire process over each window is
# read from /proc.
#
# Usage: bench/equaliser_cpu.sh [--seconds N]   (default 20)
set -euo pipefail

seconds=20
[[ "${1:-}" == "--seconds" ]] && seconds="$2"
for p in pipewire wireplumber pw-play dbus-daemon python3; do
  command -v "$p" >/dev/null || { echo "skipped: $p is missing (scripts/bootstrap)"; exit 0; }
done

dir=$(mktemp -d /tmp/ruvemo-eqbench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/run" "$dir/state" "$dir/cfg/pipewire/pipewire.conf.d"
chmod 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/cfg" XDG_STATE_HOME="$dir/state"
export HOME="$dir" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
conf="$dir/cfg/pipewire/pipewire.conf.d"
cat >"$conf/00-headset.conf" <<'CONF'
context.objects = [
  { factory = adapter args = { factory.name = support.null-audio-sink
      node.name = headset_sink media.class = Audio/Sink audio.position = [ FL FR ] } }
]
CONF
# The equaliser's drop-in as the library writes it (bands 0 0 6 0 ...).
python3 - "$conf/ruvemo-headset-equaliser.conf" <<'PY'
import sys
hz = [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]
gain = [0, 0, 6, 0, 0, 0, 0, 0, 0, 0]
nodes = "\n".join(
    f'{{ type = builtin name = band{i+1} label = bq_peaking control = {{ "Freq" = {hz[i]} "Q" = 1.41 "Gain" = {gain[i]} }} }}'
    for i in range(10))
links = "\n".join(f'{{ output = "band{i}:Out" input = "band{i+1}:In" }}' for i in range(1, 10))
open(sys.argv[1], "w").write(f"""context.modules = [ {{ name = libpipewire-module-filter-chain args = {{
  node.description = "Headset equaliser"
  filter.graph = {{ nodes = [ {nodes} ] links = [ {links} ] inputs = [ "band1:In" ] outputs = [ "band10:Out" ] }}
  audio.channels = 2 audio.position = [ FL FR ]
  capture.props = {{ node.name = "ruvemo_headset_equaliser" media.class = Audio/Sink }}
  playback.props = {{ node.name = "ruvemo_headset_equaliser.output" node.passive = true target.object = "headset_sink" }}
}} }} ]
""")
PY
python3 -c "
import wave, struct, math, sys
w = wave.open('$dir/noise.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
import random; r = random.Random(1)
w.writeframes(b''.join(struct.pack('<hh', r.randint(-3000, 3000), r.randint(-3000, 3000)) for _ in range(48000 * 2)))
"

dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null & pids+=($!)
sleep 0.5
pipewire >"$dir/pipewire.log" 2>&1 & pw=$!; pids+=($pw)
sleep 1.5
wireplumber >"$dir/wireplumber.log" 2>&1 & pids+=($!)
sleep 2.5

ticks() { awk '{print $14 + $15}' "/proc/$pw/stat"; }
hz=$(getconf CLK_TCK)
measure() {  # target
  local end=$((SECONDS + seconds)) before after
  before=$(ticks)
  while ((SECONDS < end)); do pw-play --target "$1" "$dir/noise.wav"; done
  after=$(ticks)
  python3 -c "print(f'{($after - $before) / $hz / $seconds * 100:.2f}')"
}
direct=$(measure headset_sink)
chain=$(measure ruvemo_headset_equaliser)
echo "pipewire CPU, stereo 48 kHz for ${seconds} s: straight to the sink ${direct} %, through the ten-band equaliser ${chain} %"
python3 -c "print(f'extra: {$chain - $direct:.2f} % of one core')"
