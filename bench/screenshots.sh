#!/usr/bin/env bash
# The documentation's pictures, the keyboard's, the mouse's, the pad's and the
# headset's pages and the colour picker included: the program's --screenshot
# mode on a private headless X server and session bus, with the simulated
# devices plugged in once the pictures without a device are taken.
#
# Usage: bench/screenshots.sh [--build DIR] [--effect N] [OUT]
#   --build DIR   build folder holding bin/ruvemo, bin/ruvemo-sim and bin/ruvemoctl
#                 (default build/release)
#   --effect N    the keyboard's lighting effect on its page (default 1, wave)
#   OUT           where the PNG files go (default docs/screenshots)
#
# Without a keyboard page in the program (no keyboard tab within 8 s) the
# program skips that picture; this script then says so and still succeeds.
set -uo pipefail

build=build/release
effect=1
out=docs/screenshots
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --effect) effect=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "screenshots: unknown option $1" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done

die() { echo "screenshots: $*" >&2; exit 1; }
bin=$(cd "$build/bin" 2>/dev/null && pwd) || die "no $build/bin: build first"
for prog in ruvemo ruvemo-sim ruvemoctl; do
  [ -x "$bin/$prog" ] || die "$bin/$prog is missing"
done
command -v Xvfb >/dev/null || die "Xvfb is missing: install the Debian package xvfb"
command -v dbus-daemon >/dev/null || die "dbus-daemon is missing: install the Debian package dbus-bin"
command -v jq >/dev/null || die "jq is missing: install the Debian package jq"
mkdir -p "$out" || die "cannot make $out"
out=$(cd "$out" && pwd)

. "$(dirname "$0")/private_session.sh"
make_session_folder ruvemo-shots
prog_pid=''
cleanup() {
  trap - EXIT INT TERM
  stop_pid "$prog_pid"
  stop_session
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_desktop

# The simulator starts with no device: the first pictures show none.
start_simulator

# The keyboard's profile with an animated effect and a name too long for the
# profile list (its picture shows it elided), written to the keyboard while
# the program does not run yet.
ctl() { "$bin/ruvemoctl" "$@" >>"$tmp/ctl.log" 2>&1; }
echo "plug keyboard" >&7
# An imported profile is named after its file.
animated="$tmp/Animated wave for the long evening sessions.json"
if ctl profile keyboard list && ctl profile keyboard export 0 "$tmp/default.json" &&
  jq --argjson e "$effect" '.Device[0].LightInfo.SelectItem=$e
    | .Device[0].LightInfo.OldLedmode=$e' "$tmp/default.json" >"$animated" &&
  ctl profile keyboard import "$animated" && ctl profile keyboard select 1 &&
  ctl --force keyboard write-profile; then
  :
else
  echo "screenshots: the effect could not be set (the default one stays): $(tail -n1 "$tmp/ctl.log")"
fi
# A macro for the macro editor's picture: Ctrl+C, a click, Ctrl+V.
cat >"$tmp/copy-paste.mac" <<'MACRO'
{"MacroName": "Copy and paste", "Events": [
 {"Type": 9, "Button": 1, "Action": "down", "Delay": "35"},
 {"Type": 10, "Button": 6, "Action": "down", "Delay": "60"},
 {"Type": 10, "Button": 6, "Action": "up", "Delay": "20"},
 {"Type": 9, "Button": 1, "Action": "up", "Delay": "250"},
 {"Type": 1, "Button": 1, "Action": "down", "Delay": "80"},
 {"Type": 1, "Button": 1, "Action": "up", "Delay": "200"},
 {"Type": 9, "Button": 1, "Action": "down", "Delay": "35"},
 {"Type": 10, "Button": 25, "Action": "down", "Delay": "60"},
 {"Type": 10, "Button": 25, "Action": "up", "Delay": "20"},
 {"Type": 9, "Button": 1, "Action": "up", "Delay": "0"}]}
MACRO
ctl macro keyboard import "$tmp/copy-paste.mac" && ctl macro keyboard rename 0 "Copy and paste" ||
  echo "screenshots: the macro could not be imported: $(tail -n1 "$tmp/ctl.log")"
echo "unplug keyboard" >&7

rm -f "$out"/keyboard_*_??.png "$out"/mouse_*_??.png "$out"/colour_picker_??.png \
  "$out"/main_devices_gone_??.png "$out"/music_window_??.png "$out"/pad_page_??.png \
  "$out"/headset_lighting_??.png
# The music lighting follows the demo drum loop (the keyboard's music picture).
music=()
drums="$bin/../share/ruvemo/sounds/drum_loop.wav"
[ -f "$drums" ] && music=(--music-file "$drums")
RUVEMO_DEBUG=1 "$bin/ruvemo" --screenshot "$out" "${music[@]}" >"$tmp/ruvemo.log" 2>&1 &
prog_pid=$!
# Once the pictures without a device are taken, the keyboard and the mouse
# come in.
# The mouse's battery is low: its box shows the warning colour.
if wait_for 15 compgen -G "$out/tray_menu*.png" >/dev/null; then
  echo "battery mouse 15" >&7
  echo "plug keyboard" >&7
  echo "plug mouse" >&7
  echo "plug pad" >&7
  echo "plug headset" >&7
  # After the last device picture the devices go again: the window without
  # a device page and without a battery box.
  if wait_for 40 compgen -G "$out/colour_picker*.png" >/dev/null; then
    wait_for 10 compgen -G "$out/headset_lighting*.png" >/dev/null
    for device in keyboard mouse pad headset; do echo "unplug $device" >&7; done
  fi
else
  echo "screenshots: the tray menu picture did not appear (see the program's output below)"
fi
for _ in $(seq 300); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog_pid" 2>/dev/null; then
  echo "screenshots: the program did not end within 30 s of the last device picture"
  stop_pid "$prog_pid"
fi
wait "$prog_pid" 2>/dev/null
prog_pid=''
grep '^screenshot' "$tmp/ruvemo.log"
if compgen -G "$out/keyboard_page*.png" >/dev/null; then
  echo "keyboard page: $(ls "$out"/keyboard_page*.png)"
else
  echo "keyboard page: skipped (no keyboard tab: the program has no keyboard page yet)"
fi
if compgen -G "$out/music_window*.png" >/dev/null; then
  echo "music: $(ls "$out"/keyboard_music*.png "$out"/music_window*.png)"
else
  echo "music: skipped (no keyboard tab)"
fi
if compgen -G "$out/mouse_page*.png" >/dev/null; then
  echo "mouse pages: $(ls "$out"/mouse_*.png)"
else
  echo "mouse pages: skipped (no mouse tab)"
fi
if compgen -G "$out/pad_page*.png" >/dev/null; then
  echo "pad and headset: $(ls "$out"/pad_page*.png "$out"/headset_lighting*.png 2>/dev/null)"
else
  echo "pad and headset: skipped (no pad tab)"
fi
if compgen -G "$out/colour_picker*.png" >/dev/null; then
  echo "colour picker: $(ls "$out"/colour_picker*.png)"
else
  echo "colour picker: skipped (no mouse tab)"
fi
