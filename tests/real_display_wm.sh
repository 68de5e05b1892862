#!/usr/bin/env bash
# The real kavot32 on Xvfb under a window manager (openbox), looked at through the window system's own
# properties (xprop) and geometry (xdotool): the Welcome box is a dialog, transient for the main window
# and modal, of fixed size (it keeps its size when asked for another), centred on the main window, and
# above it after a click on the main window; every top-level window carries the program's icon; a box
# opened after the main window was moved is centred on it where it is now.
# Usage: real_display_wm.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d)
pids=()
failures=0

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

command -v openbox >/dev/null || { echo "openbox is not installed"; exit 1; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }

MENU=19  # the menu bar's height at the top of the main window's client area

window_of() {  # pid title-regex: the first visible top-level window of the process with that title
  timeout 15 xdotool search --all --sync --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1
}
prop() { xprop -id "$1" "$2" 2>/dev/null; }
geometry() {  # window: "x y width height"
  xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
# Top-most last, as the window manager stacks its clients.
stacked_above() {  # upper lower
  local list order_upper order_lower i=0
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')
  for id in $list; do
    i=$((i + 1))
    [ $((id)) = $(($1)) ] && order_upper=$i
    [ $((id)) = $(($2)) ] && order_lower=$i
  done
  [ -n "${order_upper:-}" ] && [ -n "${order_lower:-}" ] && [ "$order_upper" -gt "$order_lower" ]
}

mkdir -p "$work/solo"
printf '[KAVOT]\r\nNickname=solo\r\nRealname=solo\r\nPassword=\r\nIRCServer=localhost\r\nIRCPort=6667\r\nShowList=FALSE\r\n' \
  >"$work/solo/KAVOT.ini"
(cd "$work/solo" && exec "$build/kavot32") >"$work/solo/out.log" 2>&1 &
solo=$!
pids+=($solo)

main=$(window_of "$solo" '^KAVOT$')
welcome=$(window_of "$solo" '^Welcome$')
if [ -z "$main" ] || [ -z "$welcome" ]; then
  fail "the main window and the Welcome box appear"
  echo "$failures failed"
  exit 1
fi
pass "the main window and the Welcome box appear"
sleep 1

transient=$(prop "$welcome" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
check "the Welcome box is transient for the main window" test -n "$transient" -a "$((transient))" = "$((main))"
check "the Welcome box is a dialog to the window system" \
  grep -q _NET_WM_WINDOW_TYPE_DIALOG <<<"$(prop "$welcome" _NET_WM_WINDOW_TYPE)"
check "the Welcome box is modal" grep -q _NET_WM_STATE_MODAL <<<"$(prop "$welcome" _NET_WM_STATE)"
hints=$(prop "$welcome" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
max=$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
check "the Welcome box has one size (minimum $min, maximum $max)" test -n "$min" -a "$min" = "$max"
actions=$(prop "$welcome" _NET_WM_ALLOWED_ACTIONS)
check "the window manager offers no resize or maximise for the Welcome box" \
  bash -c '! grep -qE "ACTION_(RESIZE|MAXIMIZE)" <<<"$0"' "$actions"
# The Motif hints' functions (the second number) leave out minimise (0x8) and maximise (0x10); openbox
# still offers to minimise any window, so its allowed actions cannot show this one.
functions=$(prop "$welcome" _MOTIF_WM_HINTS | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p')
check "the Welcome box asks for no minimise or maximise (functions $functions)" \
  test -n "$functions" -a $((functions & 0x18)) = 0

read -r wx wy ww wh < <(geometry "$welcome")
xdotool windowsize "$welcome" $((ww + 200)) $((wh + 150)); sleep 0.5
read -r _ _ ww2 wh2 < <(geometry "$welcome")
check "the Welcome box keeps its size when asked for another" test "${ww2}x${wh2}" = "${ww}x${wh}"

read -r mx my mw mh < <(geometry "$main")
dx=$(((wx + ww / 2) - (mx + mw / 2))); dy=$(((wy + wh / 2) - (my + mh / 2)))
check "the Welcome box is centred on the main window (off by $dx, $dy)" test "${dx#-}" -le 40 -a "${dy#-}" -le 40

# A click on the main window, and a raise of it (as a task bar does): the box stays above it.
xdotool mousemove --window "$main" $((mw / 2)) $((mh - 10)) click 1; sleep 0.7
check "after a click on the main window the Welcome box stays above it" stacked_above "$welcome" "$main"
xdotool windowraise "$main"; sleep 0.7
check "after the main window is raised the Welcome box stays above it" stacked_above "$welcome" "$main"

# The icon's pixels hold the board's colour (0xe8c170, opaque), which a blank or generic icon does not.
for win in "$main" "$welcome"; do
  check "window $(xdotool getwindowname "$win") carries the program's icon" \
    grep -qi '0xffe8c170' <<<"$(xprop -id "$win" -notype -f _NET_WM_ICON 32x _NET_WM_ICON 2>/dev/null)"
done

xdotool windowactivate --sync "$welcome" 2>/dev/null; sleep 0.3; xdotool key Return
for _ in $(seq 1 50); do
  [ -z "$(xdotool search --all --onlyvisible --pid "$solo" --name '^Welcome$' 2>/dev/null)" ] && break
  sleep 0.1
done
# Moved away from the middle of the screen, the main window still gets its boxes centred on it: List
# while not connected asks "But wait...".
xdotool windowmove "$main" 10 10; sleep 0.7
read -r mx my mw mh < <(geometry "$main")
xdotool mousemove --window "$main" 227 $((MENU + 15)) click 1
box=$(window_of "$solo" '^But wait\.\.\.$')
if [ -z "$box" ]; then
  fail "List while not connected opens a box"
else
  sleep 0.5
  read -r bx by bw bh < <(geometry "$box")
  dx=$(((bx + bw / 2) - (mx + mw / 2))); dy=$(((by + bh / 2) - (my + mh / 2)))
  check "the box is centred on the moved main window (off by $dx, $dy)" test "${dx#-}" -le 40 -a "${dy#-}" -le 40
  xdotool windowactivate --sync "$box" 2>/dev/null; sleep 0.3; xdotool key Return
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --all --onlyvisible --pid "$solo" --name '^But wait' 2>/dev/null)" ] && break
    sleep 0.1
  done
fi

xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3; xdotool key alt+f; sleep 0.5; xdotool key x
code=
for _ in $(seq 1 50); do
  if ! kill -0 "$solo" 2>/dev/null; then wait "$solo"; code=$?; break; fi
  sleep 0.1
done
check "File > Exit ends the program with code 0 (got '${code}')" test "$code" = 0

echo "$failures failed"
[ $failures = 0 ]
