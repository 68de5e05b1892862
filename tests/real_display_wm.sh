#!/usr/bin/env bash
# The real kavot32 on Xvfb under a window manager (openbox), looked at through the window system's own
# properties (xprop) and geometry (xdotool): the Welcome box is a dialog, transient for the main window
# and modal, of fixed size (it keeps its size when asked for another), centred on the main window, and
# above it after a click on the main window; every top-level window carries the program's icon; a box
# opened after the main window was moved is centred on it where it is now.
# Usage: real_display_wm.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
source "$(dirname "$0")/x_helpers.sh"

command -v openbox >/dev/null || { echo "openbox is not installed"; exit 1; }
start_xvfb 1400x900
FOCUS_WITH=windowactivate  # the window manager gives the focus

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 10 wm_running || { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }

MENU=19  # the menu bar's height at the top of the main window's client area

prop() { xprop -id "$1" "$2" 2>/dev/null; }
# The window manager has handled everything asked of it so far (requests, clicks) once it has handled
# one more request with a visible effect: one desktop more, which it handles in turn.
wm_caught_up() {
  local n
  n=$(xdotool get_num_desktops) || return 1
  xdotool set_num_desktops $((n + 1))
  wait_until 10 desktops_are $((n + 1)) || echo "note: the window manager did not take a desktop more"
}
desktops_are() { [ "$(xdotool get_num_desktops)" = "$1" ]; }
prop_has() { grep -q -- "$3" <<<"$(prop "$1" "$2")"; }  # window property text
# The middle of a box against the middle of the main window, as dx and dy; true when within 40 pixels.
centred() {  # box
  local bx by bw bh mx my mw mh
  read -r bx by bw bh < <(geometry "$1")
  read -r mx my mw mh < <(geometry "$main")
  dx=$(((bx + bw / 2) - (mx + mw / 2))); dy=$(((by + bh / 2) - (my + mh / 2)))
  [ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ]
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
  finish
  exit 1
fi
pass "the main window and the Welcome box appear"

transient_for_main() { [ "$(($(prop "$welcome" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')))" = "$((main))" ]; }
check "the Welcome box is transient for the main window" wait_until 5 transient_for_main
check "the Welcome box is a dialog to the window system" \
  wait_until 5 prop_has "$welcome" _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DIALOG
check "the Welcome box is modal" wait_until 5 prop_has "$welcome" _NET_WM_STATE _NET_WM_STATE_MODAL
wait_until 5 prop_has "$welcome" WM_NORMAL_HINTS 'maximum size'
hints=$(prop "$welcome" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
max=$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
check "the Welcome box has one size (minimum $min, maximum $max)" test -n "$min" -a "$min" = "$max"
wait_until 5 prop_has "$welcome" _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_
actions=$(prop "$welcome" _NET_WM_ALLOWED_ACTIONS)
check "the window manager offers no resize or maximise for the Welcome box" \
  bash -c '! grep -qE "ACTION_(RESIZE|MAXIMIZE)" <<<"$0"' "$actions"
# The Motif hints' functions (the second number) leave out minimise (0x8) and maximise (0x10); openbox
# still offers to minimise any window, so its allowed actions cannot show this one.
wait_until 5 prop_has "$welcome" _MOTIF_WM_HINTS =
functions=$(prop "$welcome" _MOTIF_WM_HINTS | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p')
check "the Welcome box asks for no minimise or maximise (functions $functions)" \
  test -n "$functions" -a $((functions & 0x18)) = 0

wait_until 5 centred "$welcome"
check "the Welcome box is centred on the main window (off by $dx, $dy)" centred "$welcome"

read -r _ _ ww wh < <(geometry "$welcome")
xdotool windowsize "$welcome" $((ww + 200)) $((wh + 150)); wm_caught_up
read -r _ _ ww2 wh2 < <(geometry "$welcome")
check "the Welcome box keeps its size when asked for another" test "${ww2}x${wh2}" = "${ww}x${wh}"

# A click on the main window, and a raise of it (as a task bar does): the box stays above it.
read -r _ _ mw mh < <(geometry "$main")
xdotool mousemove --window "$main" $((mw / 2)) $((mh - 10)) click 1; wm_caught_up
check "after a click on the main window the Welcome box stays above it" stacked_above "$welcome" "$main"
xdotool windowraise "$main"; wm_caught_up
check "after the main window is raised the Welcome box stays above it" stacked_above "$welcome" "$main"

# The icon's pixels hold the board's colour (0xe8c170, opaque), which a blank or generic icon does not.
has_icon() { grep -qi '0xffe8c170' <<<"$(xprop -id "$1" -notype -f _NET_WM_ICON 32x _NET_WM_ICON 2>/dev/null)"; }
for win in "$main" "$welcome"; do
  check "window $(xdotool getwindowname "$win") carries the program's icon" wait_until 5 has_icon "$win"
done

key_to "$welcome" Return
gone "$solo" '^Welcome$'
# Moved away from the middle of the screen, the main window still gets its boxes centred on it: List
# while not connected asks "But wait...".
read -r mx0 my0 _ _ < <(geometry "$main")
xdotool windowmove "$main" 10 10; wm_caught_up
read -r mx my _ _ < <(geometry "$main")
[ "$mx $my" != "$mx0 $my0" ] || echo "note: the main window did not move from $mx0,$my0"
xdotool mousemove --window "$main" 227 $((MENU + 15)) click 1
box=$(window_of "$solo" '^But wait\.\.\.$')
if [ -z "$box" ]; then
  fail "List while not connected opens a box"
else
  wait_until 5 centred "$box"
  check "the box is centred on the moved main window (off by $dx, $dy)" centred "$box"
  key_to "$box" Return
  gone "$solo" '^But wait'
fi

key_to "$main" alt+f
wait_until 10 popup_open "$solo" || echo "note: the File menu did not open"
xdotool key x
code=
wait_until 5 ended "$solo" && { wait "$solo"; code=$?; }
check "File > Exit ends the program with code 0 (got '${code}')" test "$code" = 0

finish
