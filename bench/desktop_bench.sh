#!/usr/bin/env bash
# Desktop benchmark: the program on a headless X server with the simulated
# keyboard and mouse (and, last, the pad and the headset beside them),
# measured from /proc; then the keyboard's music lighting fed by the capture
# companion, from a sound file and from a private sound server.
#
# Usage: bench/desktop_bench.sh [--build DIR] [--seconds N] [--effect N] [--speed N]
#                               [--no-wm] [--keep] [--music-only] [--links-only]
#   --build DIR   build folder holding bin/ruvemo, bin/ruvemo-sim, bin/ruvemoctl,
#                 bin/ruvemo-audiorecord, share/ruvemo/sounds/drum_loop.wav and
#                 bin/ruvemo-tray-host (default build/release)
#   --seconds N   length of each measuring window (default 10)
#   --effect N    the device-driven effect (default 1, wave)
#   --speed N     its page speed 0..4 (default 2)
#   --no-wm       no window manager, even when openbox is installed
#   --keep        keep the temporary folder (logs, trace) and print its path
#   --music-only  only the music lighting rows (with each program thread's
#                 wake-ups, by name)
#   --links-only  only the rows of profiles linked to an application
#
# Everything runs privately: its own X server (Xvfb), its own session bus
# (dbus-daemon), a window manager on that server (openbox, when installed), a
# tray on that bus (ruvemo-tray-host), the simulator on its own bus folder, and
# temporary XDG_CONFIG_HOME / XDG_DATA_HOME; for the music rows a private
# PulseAudio with a null output. All of it is stopped on exit.
# docs/BENCHMARKS.md explains the figures.
set -uo pipefail

build=build/release
seconds=10
effect=1
speed=2
keep=0
use_wm=1
music_only=0
links_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --effect) effect=$2; shift 2 ;;
    --speed) speed=$2; shift 2 ;;
    --no-wm) use_wm=0; shift ;;
    --keep) keep=1; shift ;;
    --music-only) music_only=1; shift ;;
    --links-only) links_only=1; shift ;;
    -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "desktop_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
streamed_effect=30  # the software-driven effect: the program streams the frames

die() { echo "desktop_bench: $*" >&2; exit 1; }
note() { echo "  note: $*"; }

bin=$(cd "$build/bin" 2>/dev/null && pwd) || die "no $build/bin: build first (docs/BENCHMARKS.md)"
for prog in ruvemo ruvemo-sim ruvemoctl; do
  [ -x "$bin/$prog" ] || die "$bin/$prog is missing: build the release build first"
done
need() {  # tool package
  command -v "$1" >/dev/null || die "$1 is missing: install the Debian package $2"
}
need Xvfb xvfb
need dbus-daemon dbus-bin
need gdbus libglib2.0-bin
need xwininfo x11-utils
need jq jq
need python3 python3

. "$(dirname "$0")/private_session.sh"
make_session_folder ruvemo-bench
tray_pid='' prog_pid='' wm_pid='' reader_pid='' pa_pid='' silence_pid='' player_pid=''
game_pid='' editor_pid='' pw_pid='' wp_pid='' pw_bus_pid='' pw_player_pid=''

cleanup() {
  trap - EXIT INT TERM
  stop_pid "$prog_pid"
  stop_pid "$reader_pid"
  stop_pid "$game_pid"
  stop_pid "$editor_pid"
  declare -F stop_sound_server >/dev/null && stop_sound_server
  declare -F stop_pipewire_server >/dev/null && stop_pipewire_server
  stop_pid "$tray_pid"
  stop_pid "$wm_pid"
  stop_session
  if [ $keep = 1 ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# ---------------------------------------------------------------------------
# X server, session bus, tray

start_desktop

# A window manager, as every desktop has one: it reparents the window into a
# frame and takes part in mapping and unmapping it.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm="none (bare X server)"
if [ $use_wm = 1 ]; then
  if command -v openbox >/dev/null; then
    openbox --sm-disable >"$tmp/wm.log" 2>&1 &
    wm_pid=$!
    wait_for 10 wm_running || note "openbox did not come up (see $tmp/wm.log)"
    wm="openbox $(openbox --version 2>/dev/null | awk 'NR == 1 {print $2}')"
  else
    note "openbox is missing (Debian package openbox): measuring without a window manager"
  fi
fi

: >"$tmp/tray.out"
if [ -x "$bin/ruvemo-tray-host" ]; then
  "$bin/ruvemo-tray-host" >>"$tmp/tray.out" 2>"$tmp/tray.err" &
  tray_pid=$!
  wait_for 10 grep -q '^ready' "$tmp/tray.out" ||
    note "the tray stand-in did not start ($(cat "$tmp/tray.err")): hidden figures will be skipped"
else
  note "$bin/ruvemo-tray-host is missing (a build with RUVEMO_BUILD_BENCH=ON makes it):" \
    "hidden figures will be skipped"
fi

unset RUVEMO_DEBUG

# ---------------------------------------------------------------------------
# Simulator: keyboard and mouse by cable (the pad and the headset join in the
# last situation); commands through a pipe on fd 7

start_simulator keyboard mouse pad headset --trace "$tmp/trace" --frame-log "$tmp/frames"
sim() { echo "$*" >&7; }
sim unplug pad
sim unplug headset

# Light frames the simulated keyboard has shown so far ("show" command).
keyboard_lines() { grep -c '^keyboard ' "$tmp/sim.out"; }
more_keyboard_lines() { [ "$(keyboard_lines)" -gt "$1" ]; }
sim_frames() {
  local before
  before=$(keyboard_lines)
  sim show
  wait_for 3 more_keyboard_lines "$before" || { echo -1; return; }
  grep '^keyboard ' "$tmp/sim.out" | tail -n1 | sed 's/.*frames \([0-9]*\).*/\1/'
}

# ---------------------------------------------------------------------------
# Profiles: the default one, one with the device-driven effect and one with
# the streamed effect, made with ruvemoctl on the temporary data folder.

ctl() { "$bin/ruvemoctl" "$@" >>"$tmp/ctl.log" 2>&1; }
ctl profile keyboard list || die "ruvemoctl cannot make the keyboard's profile list (see $tmp/ctl.log)"
ctl profile keyboard export 0 "$tmp/default.json" || die "cannot export the default profile"
profiles_ok=1
make_profile() {  # name effect speed
  jq --arg n "$1" --argjson e "$2" --argjson s "$3" \
    '.profilename=$n | .Device[0].LightInfo.SelectItem=$e | .Device[0].LightInfo.Speed=$s
     | .Device[0].LightInfo.OldLedmode=$e' "$tmp/default.json" >"$tmp/$1.json" &&
    ctl profile keyboard import "$tmp/$1.json"
}
make_profile bench-device "$effect" "$speed" || profiles_ok=0
make_profile bench-stream "$streamed_effect" "$speed" || profiles_ok=0
[ $profiles_ok = 1 ] || note "the effect profiles could not be made (see $tmp/ctl.log)"
device_profile=1 stream_profile=2

# Selects stored profile N and writes it to the keyboard as a profile switch
# on the page does (the program must not run: both would take the replies).
use_profile() {
  ctl profile keyboard select "$1" && ctl --force keyboard write-profile
}

# ---------------------------------------------------------------------------
# The program

bus_call() {
  gdbus call --session --timeout 2 --dest org.ruvemo.Brivo75 --object-path /org/ruvemo/Brivo75 \
    --method "org.ruvemo.Brivo75.$1" "${@:2}"
}
window_id() {
  xwininfo -root -tree 2>/dev/null | awk '/"Brivo75"/ {print $1; exit}'
}
window_viewable() {
  local id
  id=$(window_id)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'
}
window_hidden() { ! window_viewable; }

has_list_devices=0
keyboard_tab_visible() { bus_call ListDevices 2>/dev/null | grep -q "(1, 'wired', true)"; }
keyboard_tab_hidden() {
  local out
  out=$(bus_call ListDevices 2>/dev/null) || return 1
  ! grep -q "(1, 'wired', true)" <<<"$out"
}

items_before=0
prog_env=()    # VAR=value pairs for the program (and the companion it starts)
start_program() {  # the program's arguments
  items_before=$(grep -c '^item ' "$tmp/tray.out")
  env "${prog_env[@]}" "$bin/ruvemo" "$@" >>"$tmp/ruvemo.log" 2>&1 &
  prog_pid=$!
  wait_for 15 bus_call QueryWorkTool >/dev/null 2>&1 ||
    { note "the program did not come onto the session bus"; return 1; }
  wait_for 10 window_viewable || note "the main window did not show"
  if gdbus introspect --session --dest org.ruvemo.Brivo75 --object-path /org/ruvemo/Brivo75 \
    2>/dev/null | grep -q 'ListDevices'; then
    has_list_devices=1
  else
    has_list_devices=0
  fi
}
stop_program() { stop_pid "$prog_pid"; prog_pid=''; }

# The program's tray item on the bus (registered with the tray stand-in).
# Only an item registered since the program started counts.
tray_item() {
  awk -v skip="$items_before" '/^item / && ++n > skip {name = $2} END {if (name != "") print name}' \
    "$tmp/tray.out"
}
tray_click() {
  local item
  item=$(tray_item)
  [ -n "$item" ] || return 1
  gdbus call --session --timeout 2 --dest "$item" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null 2>&1
}
hide_window() {
  wait_for 5 test -n "$(tray_item)" || { note "no tray item registered: cannot hide to the tray"; return 1; }
  window_viewable || return 0
  tray_click || { note "the tray icon did not take the click"; return 1; }
  wait_for 5 window_hidden || { note "the window did not hide after the tray click"; return 1; }
}
show_window() {
  bus_call Activate >/dev/null 2>&1
  wait_for 5 window_viewable || note "the window did not come back"
}

# ---------------------------------------------------------------------------
# Measuring

clk_tck=$(getconf CLK_TCK)
# One line per thread: thread id, voluntary + involuntary context switches,
# nanoseconds on the CPU (the scheduler's run time; 0 where the kernel does
# not keep it), voluntary switches alone (the thread's own waits; the rest are
# preemptions, which a busy machine adds).
thread_snapshot() {
  local task tid sw ns vol
  for task in /proc/"$1"/task/*; do
    tid=${task##*/}
    sw=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {s += $2} /^voluntary_ctxt_switches/ {v = $2}
      END {print s + 0, v + 0}' "$task/status" 2>/dev/null) || continue
    ns=$(awk '{print $1 + 0}' "$task/schedstat" 2>/dev/null)
    read -r sw vol <<<"$sw"
    echo "$tid ${sw:-0} ${ns:-0} ${vol:-0}"
  done
}
cpu_ticks() { awk '{sub(/.*\) /, ""); print $12 + $13}' /proc/"$1"/stat 2>/dev/null; }
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status 2>/dev/null; }

# Switches and CPU microseconds between two snapshots. Threads are matched by
# id: a thread that started in the window counts whole, one that ended in it
# is lost from the per-thread sums (its CPU time stays in the process's
# utime + stime, which is used when it is the larger).
window_delta() {  # before after ticks_delta
  awk -v ticks="$3" -v hz="$clk_tck" '
    NR == FNR {sw[$1] = $2; ns[$1] = $3; next}
    {s += $2 - ($1 in sw ? sw[$1] : 0); n += $3 - ($1 in ns ? ns[$1] : 0)}
    END {us = n / 1000; t = ticks * 1e6 / hz; if (t > us) us = t; printf "%d %d", s, us}
  ' "$1" "$2"
}

# Wake-ups per second, CPU % of one core and RSS in MB of a process over a
# window: pid, the snapshots before and after, its CPU ticks over the window,
# the window's length in microseconds.
window_figures() {
  local sw us
  read -r sw us <<<"$(window_delta "$2" "$3" "$4")"
  awk -v s="$sw" -v c="$us" -v t="$5" -v r="$(rss_kb "$1")" \
    'BEGIN {printf "%.1f %.2f %.1f", s * 1e6 / t, 100 * c / t, r / 1024}'
}

printf -v rule '%0.s-' $(seq 100)
results=()
row() { results+=("$(printf '%-56s %10s %7s %7s   %s' "$@")"); echo "${results[-1]}"; }
header() {
  results+=("$(printf '%-56s %10s %7s %7s   %s' "situation" "wakeups/s" "cpu %" "RSS MB" "target")")
}

# Reports the simulated devices have taken from the host so far (the trace).
trace_reports() { wc -l <"$tmp/trace"; }

# Measures the program over the window: label, the most wake-ups per second
# and CPU % allowed, and optionally "reports": then the wake-ups allowed are
# the reports the program sent per second (the simulator's trace) plus the
# given number, and the keyboard's light frames per second are shown too.
measure() {
  local label=$1 wmax=$2 cmax=$3 frames=${4:-}
  local pid=$prog_pid
  kill -0 "$pid" 2>/dev/null || { row "$label" "n/a" "n/a" "n/a" "program not running"; return; }
  local f0=0 f1=0 r0=0 r1=0
  [ -n "$frames" ] && f0=$(sim_frames)
  local k0 k1 t0 t1 sw us
  r0=$(trace_reports)
  thread_snapshot "$pid" >"$tmp/before"; k0=$(cpu_ticks "$pid"); t0=$(now_us)
  sleep "$seconds"
  thread_snapshot "$pid" >"$tmp/after"; k1=$(cpu_ticks "$pid"); t1=$(now_us)
  r1=$(trace_reports)
  [ -n "$frames" ] && f1=$(sim_frames)
  local stats wps cpu mb target verdict
  stats=$(window_figures "$pid" "$tmp/before" "$tmp/after" $((k1 - k0)) $((t1 - t0)))
  read -r wps cpu mb <<<"$stats"
  local fps=''
  if [ -n "$frames" ]; then
    fps=$(awk -v a="$f0" -v b="$f1" -v t=$((t1 - t0)) \
      'BEGIN {if (a < 0 || b < 0) print "?"; else printf "%.1f", (b - a) * 1e6 / t}')
  fi
  if [ "$frames" = reports ]; then
    local rps allowed
    rps=$(awk -v a="$r0" -v b="$r1" -v t=$((t1 - t0)) 'BEGIN {printf "%.1f", (b - a) * 1e6 / t}')
    allowed=$(awk -v r="$rps" -v w="$wmax" 'BEGIN {printf "%.1f", r + w}')
    target="<= $allowed/s (reports $rps/s + $wmax; frames $fps/s)${cmax:+, <= $cmax %}"
    wmax=$allowed
  else
    target="<= $wmax/s, <= $cmax %${fps:+, frames $fps/s}"
  fi
  verdict=$(awk -v w="$wps" -v c="$cpu" -v m="$mb" -v W="$wmax" -v C="$cmax" \
    'BEGIN {print (w <= W && (C == "" || c <= C) && m <= 80) ? "ok" : "OVER"}')
  [ $has_list_devices = 0 ] && [ "${label#keyboard}" != "$label" ] &&
    verdict="$verdict, no device page in this build"
  row "$label" "$wps" "$cpu" "$mb" "$target, RSS <= 80 MB: $verdict"
}

# Time from a trigger to the last report the program sends because of it:
# the trace is watched until it has been quiet for 0.5 s (at most 5 s).
last_report_after() {  # start_us
  local start=$1 lines last_change now count last quiet=0
  lines=$(wc -l <"$tmp/trace")
  last_change=$(now_us)
  for _ in $(seq 250); do
    sleep 0.02
    count=$(wc -l <"$tmp/trace")
    now=$(now_us)
    if [ "$count" != "$lines" ]; then lines=$count; last_change=$now; fi
    [ $((now - last_change)) -gt 500000 ] && { quiet=1; break; }
  done
  last=$(awk -v s="$start" '{t = $1; sub(/\./, "", t); if (t + 0 >= s + 0) l = t} END {print l}' \
    "$tmp/trace")
  [ -n "$last" ] || { echo "no report came"; return; }
  if [ $quiet = 0 ]; then
    echo "not measured: reports kept coming for 5 s"
    return
  fi
  awk -v a="$start" -v b="$last" 'BEGIN {printf "%.1f ms", (b - a) / 1000}'
}

# Profiles linked to an application: two windows of distinct WM_CLASS
# (xmessage with its own instance name), the keyboard's device-driven profile
# linked to one of them. Activation -> last report, several times; then the
# idle program with linking on, visible and hidden, against the same figures
# without a link.
run_links() {
  local label="keyboard, effect $effect, a profile linked"
  if ! command -v xdotool >/dev/null || ! command -v xmessage >/dev/null; then
    link_figure="not measured: xdotool or xmessage is missing (Debian packages xdotool, x11-utils)"
    return
  fi
  if [ $profiles_ok = 0 ] || ! use_profile 0; then
    link_figure="not measured: the profiles could not be made (see $tmp/ctl.log)"
    return
  fi
  xmessage -name ruvemo-bench-game -geometry +0+0 game >/dev/null 2>&1 &
  game_pid=$!
  xmessage -name ruvemo-bench-editor -geometry +300+0 editor >/dev/null 2>&1 &
  editor_pid=$!
  window_of() { xdotool search --classname "^$1\$" 2>/dev/null | head -n1; }
  has_window() { [ -n "$(window_of "$1")" ]; }
  wait_for 10 has_window ruvemo-bench-game && wait_for 10 has_window ruvemo-bench-editor ||
    { link_figure="not measured: the test windows did not show"; return; }
  local game editor
  game=$(window_of ruvemo-bench-game) editor=$(window_of ruvemo-bench-editor)
  xdotool windowactivate --sync "$editor" >/dev/null 2>&1
  sim unplug mouse
  start_program || { link_figure="not measured: the program did not start"; return; }
  [ $has_list_devices = 1 ] && { wait_for 5 keyboard_tab_visible || note "the keyboard's tab did not become visible"; }
  sleep 2
  measure "keyboard, effect $effect, no profile linked, window visible" 300 2
  ctl profile keyboard link $device_profile ruvemo-bench-game ||
    { link_figure="not measured: the link was refused (see $tmp/ctl.log)"; stop_program; return; }
  sleep 1
  measure "$label, window visible" 300 2
  local times=() t0 figure
  for _ in 1 2 3 4 5; do
    t0=$(now_us)
    xdotool windowactivate --sync "$game" >/dev/null 2>&1
    figure=$(last_report_after "$t0")
    [[ $figure == *" ms" ]] && times+=("${figure% ms}")
    xdotool windowactivate --sync "$editor" >/dev/null 2>&1
    last_report_after "$(now_us)" >/dev/null
  done
  if [ ${#times[@]} = 0 ]; then
    link_figure="not measured: no report came after an activation"
  else
    link_figure=$(printf '%s\n' "${times[@]}" | sort -n | awk '
      {v[NR] = $1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "least %.1f, median %.1f, most %.1f ms over %d activations: %s",
          v[1], m, v[NR], NR, v[NR] <= 200 ? "ok" : "OVER"}')
  fi
  if hide_window; then
    sleep 1
    measure "$label, hidden to the tray" 20 0.3
  else
    row "$label, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
  fi
  show_window
  ctl profile keyboard unlink $device_profile
  stop_program
  stop_pid "$game_pid"
  stop_pid "$editor_pid"
  game_pid='' editor_pid=''
  sim plug mouse
}

if [ $links_only = 1 ]; then
  echo "Ruvemo desktop benchmark, linked profiles: build $build, ${seconds} s per figure, window manager: $wm"
  echo "$rule"
  header
  sim plug keyboard
  run_links
  echo "$rule"
  printf '%s\n' "${results[@]}"
  echo "$rule"
  echo "linked profile: activation -> last report (target <= 200 ms): ${link_figure:-not measured}"
  exit 0
fi

echo "Ruvemo desktop benchmark: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "build $build, ${seconds} s per figure, display $DISPLAY, window manager: $wm"
echo "$rule"
header

if [ $music_only = 0 ]; then
# 1. No device: the idle program.
sim unplug keyboard
sim unplug mouse
start_program || die "the program did not start (see $tmp/ruvemo.log)"
sleep 2
measure "no device, window visible" 300 2
if hide_window; then
  sleep 1
  measure "no device, hidden to the tray" 20 0.3
else
  row "no device, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
fi
stop_program

# 2. The keyboard with a device-driven and with a streamed effect.
run_effect() {  # label profile frames?
  local label=$1 profile=$2 frames=${3:-}
  if [ $profiles_ok = 0 ] || ! use_profile "$profile"; then
    row "$label" "n/a" "n/a" "n/a" "the profile could not be written (see $tmp/ctl.log)"
    return 1
  fi
  # The keyboard alone at start, so that its tab becomes the current one;
  # the mouse joins once the keyboard's tab shows.
  sim unplug mouse
  start_program || return 1
  if [ $has_list_devices = 1 ]; then
    wait_for 5 keyboard_tab_visible || note "the keyboard's tab did not become visible"
  else
    note "ListDevices is not on the program's bus: no device page to wait for"
    sleep 1
  fi
  sim plug mouse
  sleep 2
  if [ -n "$frames" ]; then
    measure "$label, window visible" 300 2 reports
  else
    measure "$label, window visible" 300 2
  fi
  if hide_window; then
    sleep 1
    if [ -n "$frames" ]; then
      measure "$label, hidden to the tray" 20 "" reports
    else
      measure "$label, hidden to the tray" 20 0.3
    fi
  else
    row "$label, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
  fi
  show_window
}

sim plug keyboard
if run_effect "keyboard, effect $effect (device-driven)" $device_profile; then
  # Plug -> tab visible, three times.
  if [ $has_list_devices = 1 ]; then
    plug_times=()
    for _ in 1 2 3; do
      sim unplug keyboard
      wait_for 5 keyboard_tab_hidden || { note "the keyboard's tab stayed after unplugging"; break; }
      sleep 0.5
      t0=$(now_us)
      sim plug keyboard
      if wait_for 5 keyboard_tab_visible; then
        t1=$(now_us)
        plug_times+=("$(awk -v d=$((t1 - t0)) 'BEGIN {printf "%.0f", d / 1000}')")
      else
        plug_times+=("timeout")
      fi
      sleep 1
    done
    if [ ${#plug_times[@]} = 0 ]; then
      plug_figure="not measured: the keyboard's tab did not go away on unplugging"
    else
      plug_figure="${plug_times[*]} ms: $(printf '%s\n' "${plug_times[@]}" |
        awk '$1 == "timeout" || $1 > 700 {bad = 1} END {print bad ? "OVER" : "ok"}')"
    fi
  else
    plug_figure="not available: the program has no ListDevices method on its bus yet"
  fi
  # Profile switch reported by the keyboard itself (its profile key): the
  # program reads the new settings; the figure is its last report.
  t0=$(now_us)
  sim event keyboard 0x1001
  event_figure=$(last_report_after "$t0")
  t0=$(now_us)
  sim event keyboard 0x1000
  last_report_after "$t0" >/dev/null
  # A game lighting cue over the bus (the current device shows mode 5).
  t0=$(now_us)
  bus_call GameStart 0 5 >/dev/null 2>&1
  cue_figure=$(last_report_after "$t0")
fi
stop_program

# Profile switch as the page writes it, through ruvemoctl (same device code;
# includes starting ruvemoctl and opening the device). The program is stopped.
switch_figure="not measured"
if [ $profiles_ok = 1 ]; then
  ctl profile keyboard select $device_profile
  t0=$(now_us)
  if ctl --force keyboard write-profile; then
    t1=$(now_us)
    switch_figure=$(last_report_after "$t0")
    first=$(awk -v s="$t0" '{t = $1; sub(/\./, "", t); if (t + 0 >= s + 0) {print t; exit}}' "$tmp/trace")
    span=$(awk -v a="$first" -v s="$t0" '{t = $1; sub(/\./, "", t); if (t + 0 >= s + 0) l = t} END {printf "%.1f", (l - a) / 1000}' "$tmp/trace")
    switch_verdict="no figure"
    [[ $switch_figure == *" ms" ]] &&
      switch_verdict=$(awk -v f="${switch_figure% ms}" 'BEGIN {print f + 0 <= 150 ? "ok" : "OVER"}')
    switch_figure="$switch_figure from the command's start: $switch_verdict ($span ms first to last report, $(awk -v s="$t0" '{t = $1; sub(/\./, "", t); if (t + 0 >= s + 0) n++} END {print n + 0}' "$tmp/trace") reports)"
  else
    switch_figure="write-profile failed (see $tmp/ctl.log)"
  fi
fi

run_effect "keyboard, effect $streamed_effect (streamed)" $stream_profile frames
stop_program

# 3. The mouse's page current, its preview animating (the mouse's default
#    profile runs the wave), with the keyboard beside it on its device-driven
#    effect: the mouse alone at start, so that its tab becomes the current one.
mouse_tab_visible() { bus_call ListDevices 2>/dev/null | grep -q "(2, 'wired', true)"; }
mouse_label="mouse page current (wave), keyboard effect $effect"
if [ $profiles_ok = 1 ] && use_profile $device_profile; then
  sim unplug keyboard
  sim plug mouse
  if start_program; then
    if [ $has_list_devices = 1 ]; then
      wait_for 5 mouse_tab_visible || note "the mouse's tab did not become visible"
    else
      sleep 1
    fi
    sim plug keyboard
    sleep 2
    measure "$mouse_label, window visible" 300 2
    if hide_window; then
      sleep 1
      measure "$mouse_label, hidden to the tray" 20 0.3
    else
      row "$mouse_label, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
    fi
  fi
  stop_program
else
  row "$mouse_label" "n/a" "n/a" "n/a" "the profile could not be written (see $tmp/ctl.log)"
fi

# 4. All four devices: the keyboard's page current on its device-driven
#    effect, the mouse, the pad (its default wave, drawn on the page only) and
#    the headset beside it. The headset's lights are driven from the computer:
#    on a static colour it must get no report after its first frame.
# Light reports only (set-output); the headset's other reports (power status)
# are counted apart.
headset_reports() { grep -c ' headset [a-z]* set-output ' "$tmp/trace"; }
headset_other() { grep ' headset ' "$tmp/trace" | grep -vc ' set-output '; }
all_label="keyboard effect $effect, mouse, pad, headset static"
headset_ok=0
if [ $profiles_ok = 1 ]; then
  ctl profile headset list && ctl profile headset export 0 "$tmp/headset.json" &&
    jq '.profilename="bench-static" | .Device[0].LightInfo.SelectItem=3
        | .Device[0].LightInfo.OldLedmode=3' "$tmp/headset.json" >"$tmp/headset-static.json" &&
    ctl profile headset import "$tmp/headset-static.json" &&
    ctl profile headset select 1 && headset_ok=1
fi
if [ $headset_ok = 1 ] && use_profile $device_profile; then
  sim unplug mouse
  sim plug keyboard
  if start_program; then
    [ $has_list_devices = 1 ] && { wait_for 5 keyboard_tab_visible || note "the keyboard's tab did not become visible"; }
    sim plug mouse
    sim plug pad
    sim plug headset
    sleep 3
    h0=$(headset_reports) o0=$(headset_other)
    measure "$all_label, window visible" 300 2
    h1=$(headset_reports)
    if hide_window; then
      sleep 1
      measure "$all_label, hidden to the tray" 20 0.3
    else
      row "$all_label, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
    fi
    h2=$(headset_reports) o2=$(headset_other)
    headset_figure="$((h1 - h0)) light reports visible, $((h2 - h1)) hidden: $([ $((h2 - h0)) = 0 ] && echo ok || echo OVER) ($((o2 - o0)) other reports)"
  fi
  stop_program
else
  row "$all_label" "n/a" "n/a" "n/a" "the headset's profile could not be made (see $tmp/ctl.log)"
fi
fi  # music_only

# 5. Music lighting: the keyboard's page current on effect 30 (its colour is
#    the companion's levels), streamed to the keyboard, fed by the capture
#    companion, first playing the demo drum loop itself (the file source), then
#    capturing a private sound server's output while that plays the loop. The
#    program and the companion are measured over the same windows. A second
#    reader of the companion's packets (bench/companion_reader.py) counts them
#    and finds the beats: the first drum after two seconds of silence. The
#    simulator's frame log gives the first frame with light after each beat.
music_file=$(cd "$build/share/ruvemo/sounds" 2>/dev/null && pwd)/drum_loop.wav
companion_socket=$XDG_RUNTIME_DIR/Brivo75AudioRecord.sock
packets_allowed=20 packets_allowed_visible=300 companion_cpu=1

# The companion the program started (its child).
companion_pid() {
  ps -o pid=,comm= --ppid "$prog_pid" 2>/dev/null | awk '$2 ~ /^ruvemo-audiorec/ {print $1; exit}'
}
companion_listening() { [ -n "$(companion_pid)" ] && [ -S "$companion_socket" ]; }
reader_packets() { wc -l <"$tmp/packets"; }

# The program and the companion over one window: the program's wake-ups
# against the reports it sent plus the packets it got per second plus the
# allowance; the companion's CPU against 1 % of a core. A wake-up here is the
# end of one of a thread's own waits (its voluntary switches): the
# preemptions the other switches count are not wake-ups (the thread was
# running), and on this bench they come mostly from the simulator and the
# companion sharing the cores with it, which a keyboard on its cable does not
# do. They are printed beside.
measure_music() {  # label allowance program_cpu_max
  local label=$1 allow=$2 cmax=$3 cpid
  cpid=$(companion_pid)
  if ! kill -0 "$prog_pid" 2>/dev/null || [ -z "$cpid" ]; then
    row "$label" "n/a" "n/a" "n/a" "the program or its companion is not running"
    return
  fi
  local r0 r1 p0 p1 k0 k1 c0 c1 t0 t1
  r0=$(trace_reports) p0=$(reader_packets)
  thread_snapshot "$prog_pid" >"$tmp/before"; thread_snapshot "$cpid" >"$tmp/cbefore"
  k0=$(cpu_ticks "$prog_pid") c0=$(cpu_ticks "$cpid") t0=$(now_us)
  sleep "$seconds"
  thread_snapshot "$prog_pid" >"$tmp/after"; thread_snapshot "$cpid" >"$tmp/cafter"
  k1=$(cpu_ticks "$prog_pid") c1=$(cpu_ticks "$cpid") t1=$(now_us)
  r1=$(trace_reports) p1=$(reader_packets)
  local wps cpu mb cwps ccpu cmb rps pps allowed verdict
  read -r wps cpu mb <<<"$(window_figures "$prog_pid" "$tmp/before" "$tmp/after" $((k1 - k0)) $((t1 - t0)))"
  read -r cwps ccpu cmb <<<"$(window_figures "$cpid" "$tmp/cbefore" "$tmp/cafter" $((c1 - c0)) $((t1 - t0)))"
  read -r rps pps allowed <<<"$(awk -v r=$((r1 - r0)) -v p=$((p1 - p0)) -v t=$((t1 - t0)) -v a="$allow" \
    'BEGIN {printf "%.1f %.1f %.1f", r * 1e6 / t, p * 1e6 / t, (r + p) * 1e6 / t + a}')"
  local own cown
  own=$(voluntary_rate $((t1 - t0)) "$tmp/before" "$tmp/after")
  cown=$(voluntary_rate $((t1 - t0)) "$tmp/cbefore" "$tmp/cafter")
  verdict=$(awk -v w="$own" -v c="$cpu" -v W="$allowed" -v C="$cmax" \
    'BEGIN {print (w <= W && (C == "" || c <= C)) ? "ok" : "OVER"}')
  row "$label: program" "$own" "$cpu" "$mb" \
    "<= $allowed/s (reports $rps/s + packets $pps/s + $allow)${cmax:+, <= $cmax %}: $verdict"
  note "the program's switches, preemptions included: $wps/s"
  [ $music_only = 1 ] && note "switches/s by thread (own waits in brackets): $(thread_breakdown "$prog_pid" $((t1 - t0)))"
  verdict=$(awk -v c="$ccpu" -v C="$companion_cpu" 'BEGIN {print c <= C ? "ok" : "OVER"}')
  row "$label: companion" "$cown" "$ccpu" "$cmb" "<= $companion_cpu % of a core: $verdict"
  note "the companion's switches, preemptions included: $cwps/s"
}

# The voluntary switches per second of every thread between two snapshots.
voluntary_rate() {  # window_us before after
  awk -v t="$1" 'NR == FNR {v[$1] = $4; next} {n += $4 - ($1 in v ? v[$1] : 0)}
    END {printf "%.1f", n * 1e6 / t}' "$2" "$3"
}

# Each thread's wake-ups per second over the last window (the snapshots in
# $tmp/before and $tmp/after), by name, busiest first, with the voluntary
# ones (the thread's own waits) in brackets.
thread_breakdown() {  # pid window_us
  local tid
  for tid in $(awk '{print $1}' "$tmp/after"); do
    echo "$tid $(tr ' ' '_' <"/proc/$1/task/$tid/comm" 2>/dev/null || echo gone)"
  done >"$tmp/names"
  awk -v t="$2" '
    FILENAME == ARGV[1] {name[$1] = $2; next}
    FILENAME == ARGV[2] {sw[$1] = $2; vol[$1] = $4; next}
    {
      d = $2 - ($1 in sw ? sw[$1] : 0); v = $4 - ($1 in vol ? vol[$1] : 0)
      if (d > 0) printf "%s %.1f %.1f\n", name[$1], d * 1e6 / t, v * 1e6 / t
    }
  ' "$tmp/names" "$tmp/before" "$tmp/after" | sort -k2 -rn | head -n 8 |
    awk '{printf "%s%s %s (%s)", (NR > 1 ? ", " : ""), $1, $2, $3}'
}

# Beat -> the first keyboard frame with light after it, for every beat since
# $1 (microseconds): a beat is a spectrum packet with a loud sample after at
# least half a second (48 packets) of silent ones; the loud sample played
# (500 - FIRST) / 48000 s before the reader's time for its packet, which is
# when the packet's last sample was due if the last packet of its burst went
# out the moment it was due. It went out at the companion's next wake-up:
# up to 10.4 ms later from the file source, and captured up to its 20 ms
# wake period and the server's piece later. The figure leaves that out.
beat_to_frame() {  # since_us
  awk -v since="$1" '
    FNR == NR { if ($2 == "keyboard") { nf++; ft[nf] = $1; fs[nf] = $5 } next }
    $2 != 1 { next }
    $3 < 0 { quiet++; next }
    {
      t = $1 - (500 - $3) / 48000
      if (quiet >= 48 && t * 1e6 >= since) beats[++nb] = t
      quiet = 0
    }
    END {
      j = 1
      for (b = 1; b <= nb; b++) {
        while (j <= nf && ft[j] <= beats[b]) j++
        k = j
        while (k <= nf && fs[k] == 0) k++
        if (k <= nf) d[++n] = (ft[k] - beats[b]) * 1000
      }
      if (n == 0) { print "not measured: no beat or no lit frame after one"; exit }
      for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++) if (d[b] < d[a]) { x = d[a]; d[a] = d[b]; d[b] = x }
      printf "%.1f / %.1f / %.1f ms (least / median / most of %d beats): %s", d[1], d[int((n + 1) / 2)], d[n], n,
        d[n] <= 60 ? "ok" : "OVER"
    }' "$tmp/frames" "$tmp/packets"
}

# Plays the drum loop over and over with a music player's short latency
# while the server runs, in the background (its pid in $!); the player now
# playing is in FOLDER/paplay.pid.
start_loop_player() {  # server_pid folder env...
  local server=$1 folder=$2
  shift 2
  (
    while kill -0 "$server" 2>/dev/null; do
      env "$@" paplay --latency-msec=20 "$music_file" 2>>"$folder/paplay.log" &
      echo $! >"$folder/paplay.pid"
      wait $! || break
    done
  ) &
}

# A private PulseAudio with one null output, the default; silence played into
# it at 10 ms latency keeps it rendering in small blocks (an idle null output
# renders in blocks as long as its players ask for and starts late), and the
# drum loop played over and over with a music player's short latency.
pa_env=()
start_sound_server() {
  command -v pulseaudio >/dev/null && command -v pacat >/dev/null && command -v paplay >/dev/null || {
    sound_skip="pulseaudio, pacat or paplay is missing (Debian packages pulseaudio, pulseaudio-utils)"
    return 1
  }
  mkdir -m 700 "$tmp/pa"
  pa_env=(HOME="$tmp" XDG_CONFIG_HOME="$tmp/pa" XDG_RUNTIME_DIR="$tmp/pa" PULSE_RUNTIME_PATH="$tmp/pa"
    PULSE_STATE_PATH="$tmp/pa" PULSE_SERVER="unix:$tmp/pa/native" DBUS_SESSION_BUS_ADDRESS=disabled:)
  printf '%s\n' "load-module module-null-sink sink_name=speakers" \
    "load-module module-native-protocol-unix socket=$tmp/pa/native auth-anonymous=1" \
    "set-default-sink speakers" >"$tmp/server.pa"
  env "${pa_env[@]}" pulseaudio -n -F "$tmp/server.pa" --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --system=no --disable-shm=yes --log-target=stderr >"$tmp/pulse.log" 2>&1 &
  pa_pid=$!
  wait_for 10 test -S "$tmp/pa/native" || {
    sound_skip="the private PulseAudio did not start (see $tmp/pulse.log)"
    return 1
  }
  env "${pa_env[@]}" pacat --playback --raw --latency-msec=10 --device=speakers /dev/zero \
    2>"$tmp/pacat.log" &
  silence_pid=$!
  start_loop_player "$pa_pid" "$tmp" "${pa_env[@]}"
  player_pid=$!
}
stop_sound_server() {
  stop_pid "$player_pid"
  [ -s "$tmp/paplay.pid" ] && stop_pid "$(cat "$tmp/paplay.pid")"
  stop_pid "$silence_pid"
  stop_pid "$pa_pid"
  player_pid='' silence_pid='' pa_pid=''
}

# A private PipeWire, as Debian's desktops run it: WirePlumber on a session
# bus of its own, one null output as the default, and PipeWire's pulse server
# (its module, as pipewire-pulse loads it) for the players and the
# companion. The drum loop plays over and over through the pulse server with
# a music player's short latency; nothing else plays.
pw_env=()
start_pipewire_server() {
  local m
  for m in pipewire wireplumber paplay dbus-daemon; do
    command -v $m >/dev/null || {
      sound_skip="$m is missing (Debian packages pipewire-bin, wireplumber, pulseaudio-utils)"
      return 1
    }
  done
  mkdir -p -m 700 "$tmp/pw" "$tmp/pw/run"
  mkdir -p "$tmp/pw/cfg/pipewire/pipewire.conf.d" "$tmp/pw/state"
  cat >"$tmp/pw/cfg/pipewire/pipewire.conf.d/00-bench.conf" <<'CONF'
context.objects = [
  { factory = adapter args = { factory.name = support.null-audio-sink
      node.name = speakers media.class = Audio/Sink audio.position = [ FL FR ] } }
]
context.modules = [
  { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:native" ] } }
]
CONF
  pw_env=(HOME="$tmp/pw" XDG_RUNTIME_DIR="$tmp/pw/run" XDG_CONFIG_HOME="$tmp/pw/cfg"
    XDG_STATE_HOME="$tmp/pw/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/pw/bus"
    PIPEWIRE_REMOTE= PIPEWIRE_RUNTIME_DIR= PULSE_SERVER="unix:$tmp/pw/run/pulse/native")
  env "${pw_env[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$tmp/pw/bus" \
    >"$tmp/pw/dbus.log" 2>&1 &
  pw_bus_pid=$!
  wait_for 5 test -S "$tmp/pw/bus"
  env "${pw_env[@]}" pipewire >"$tmp/pw/pipewire.log" 2>&1 &
  pw_pid=$!
  env "${pw_env[@]}" wireplumber >"$tmp/pw/wireplumber.log" 2>&1 &
  wp_pid=$!
  wait_for 10 test -S "$tmp/pw/run/pulse/native" || {
    sound_skip="the private PipeWire did not start (see $tmp/pw/pipewire.log)"
    return 1
  }
  sleep 1  # WirePlumber makes the null output the default
  start_loop_player "$pw_pid" "$tmp/pw" "${pw_env[@]}"
  pw_player_pid=$!
}
stop_pipewire_server() {
  stop_pid "$pw_player_pid"
  [ -s "$tmp/pw/paplay.pid" ] && stop_pid "$(cat "$tmp/pw/paplay.pid")"
  stop_pid "$wp_pid"
  stop_pid "$pw_pid"
  stop_pid "$pw_bus_pid"
  pw_player_pid='' wp_pid='' pw_pid='' pw_bus_pid=''
}

# One source: the program on the streamed profile with the companion, a
# window visible and one hidden, then the beats over both.
run_music() {  # label program_args...
  local label=$1; shift
  if [ $profiles_ok = 0 ] || ! use_profile $stream_profile; then
    row "$label" "n/a" "n/a" "n/a" "the profile could not be written (see $tmp/ctl.log)"
    return
  fi
  sim unplug mouse
  start_program "$@" || return
  [ $has_list_devices = 1 ] && { wait_for 5 keyboard_tab_visible || note "the keyboard's tab did not become visible"; }
  sim plug mouse
  if ! wait_for 10 companion_listening; then
    row "$label" "n/a" "n/a" "n/a" "the companion did not start (see $tmp/ruvemo.log)"
    stop_program
    return
  fi
  : >"$tmp/packets"
  python3 "$(dirname "$0")/companion_reader.py" "$companion_socket" "$tmp/packets" \
    2>"$tmp/reader.err" &
  reader_pid=$!
  local since
  since=$(now_us)
  sleep 2
  measure_music "$label, window visible" $packets_allowed_visible 2
  if hide_window; then
    sleep 1
    measure_music "$label, hidden to the tray" $packets_allowed ""
  else
    row "$label, hidden to the tray" "n/a" "n/a" "n/a" "could not hide the window"
  fi
  show_window
  beat_figures+=("$(printf '%-40s %s' "$label:" "$(beat_to_frame "$since")")")
  stop_program
  stop_pid "$reader_pid"
  reader_pid=''
}

sim unplug pad
sim unplug headset
sim plug keyboard
run_links

beat_figures=()
if [ ! -f "$music_file" ] || [ ! -x "$bin/ruvemo-audiorecord" ]; then
  row "music lighting" "n/a" "n/a" "n/a" "no $bin/ruvemo-audiorecord or $music_file: build them"
else
  run_music "effect $streamed_effect from a sound file" --music-file "$music_file"
  sound_skip=''
  if start_sound_server; then
    prog_env=("PULSE_SERVER=unix:$tmp/pa/native")
    run_music "effect $streamed_effect from a sound server"
    prog_env=()
    stop_sound_server
  else
    row "effect $streamed_effect from a sound server" "n/a" "n/a" "n/a" "skipped: $sound_skip"
  fi
  sound_skip=''
  if start_pipewire_server; then
    prog_env=("PULSE_SERVER=unix:$tmp/pw/run/pulse/native")
    run_music "effect $streamed_effect from PipeWire"
    prog_env=()
    stop_pipewire_server
  else
    row "effect $streamed_effect from PipeWire" "n/a" "n/a" "n/a" "skipped: $sound_skip"
  fi
fi

echo "$rule"
printf '%s\n' "${results[@]}"
echo "$rule"
echo "plug -> keyboard tab visible (target <= 700 ms):      ${plug_figure:-not measured}"
echo "keyboard profile key -> last report (wired):          ${event_figure:-not measured}"
echo "game lighting cue -> last report (wired):             ${cue_figure:-not measured}"
echo "profile switch (write-profile) -> last report:        ${switch_figure:-not measured}"
echo "headset on a static colour, light reports after its first frame (target 0): ${headset_figure:-not measured}"
echo "linked profile: activation -> last report (target <= 200 ms): ${link_figure:-not measured}"
echo "beat -> first frame with light (target <= 60 ms):"
if [ ${#beat_figures[@]} = 0 ]; then echo "   not measured"; else printf '   %s\n' "${beat_figures[@]}"; fi
echo "   (target: profile switch -> last report <= 150 ms wired; RSS <= 80 MB)"
