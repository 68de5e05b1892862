# Sourced by the shell tests that drive the real programs on an X display: the tests' own work folder,
# background processes and verdicts, a display of their own, the windows of a process, the keyboard
# focus, screenshots, the output pane's text, and waits for each with a bound. The sourcing script
# adds its background processes to the array `pids` and keeps its files in $work; KEEP_WORK=1 keeps
# the folder afterwards.

work=$(mktemp -d)
pids=()
failures=0

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  chmod -R u+w "$work" 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# The count of failures, and the script's exit status from it.
finish() {
  echo "$failures failed"
  [ "$failures" = 0 ]
}

# Runs a command until it succeeds, for at most SECONDS (whole seconds); false when the time ran out.
wait_until() {  # seconds command...
  local end=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME//[!0-9]/} < end)) || return 1
    sleep 0.05
  done
}

# Xvfb on a display of its own; exports DISPLAY and the settings for Qt's X platform.
start_xvfb() {  # WIDTHxHEIGHT
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until 10 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  exec 3>&-
  export DISPLAY=":$(head -n 1 "$work/display")"
  export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
  unset WAYLAND_DISPLAY
}

# The first visible top-level window of a process whose title matches (empty after 15 s).
window_of() {  # pid title-regex
  timeout 15 xdotool search --all --sync --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1
}
no_window() {  # pid title-regex
  [ -z "$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null)" ]
}
gone() {  # pid title-regex: true once no visible window matches (bounded)
  wait_until 5 no_window "$1" "$2"
}
popup_open() {  # pid: a menu or other window beside the main window is up
  [ "$(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -gt 1 ]
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# The keyboard focus: given to a window (under a window manager by activating it, FOCUS_WITH=windowactivate)
# and waited for until the X server reports it there.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus_once() { timeout 5 xdotool "${FOCUS_WITH:-windowfocus}" --sync "$1" 2>/dev/null; has_focus "$1"; }
focus_to() { wait_until 10 focus_once "$1"; }
key_to() { focus_to "$1"; xdotool key "$2"; }  # window key

# Where a window is and how big: "x y width height".
geometry() {  # window
  xdotool getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
at_position() { [ "$(geometry "$1" | cut -d' ' -f1,2)" = "$2 $3" ]; }  # window x y

shot() { import -window "$1" "$2" 2>/dev/null; }
# The colour of one pixel of a screenshot as "r,g,b".
pixel() {  # png x y
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info: 2>/dev/null
}
is_white() { [ "$(pixel "$@")" = "255,255,255" ]; }
is_black() { [ "$(pixel "$@")" = "0,0,0" ]; }
is_red() { [ "$(pixel "$@")" = "255,0,0" ]; }
is_yellow() { [ "$(pixel "$@")" = "255,255,0" ]; }

# What an output pane shows, copied as a user would (click into it, Ctrl+A, Ctrl+C).
pane_text() {  # window x y (a point inside the pane)
  focus_to "$1"
  xdotool mousemove --window "$1" "$2" "$3" click 1 key ctrl+a ctrl+c
  timeout 5 xclip -o -selection clipboard 2>/dev/null
}
pane_has() {  # window x y regex: the pane shows a line matching the regex
  grep -q -- "$4" <<<"$(pane_text "$1" "$2" "$3")"
}
