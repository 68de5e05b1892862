#!/usr/bin/env bash
# The real programs on a real X display (Xvfb, the xcb platform), driven only by xdotool with the
# mouse and the keyboard, and checked from screenshots (ImageMagick):
#   1. kavot32 starts; its window shows the three buttons, the pane, the input line and the nick list
#      where the chat layout puts them; the Welcome dialog appears once and closes with Enter; File > Exit
#      ends the program with exit code 0.
#   2. Two kavot32 windows and the local server: both connect and join the game channel, one invites the
#      other, they play to a win; each board shows the stones where they were played and the red line.
# Usage: real_display.sh BUILD_DIR [SCREENSHOT_OUT]
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
shot_out=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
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

# A display of our own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY

MENU=19  # with no window manager the X window is the menu bar and the client area

# The first visible top-level window of a process whose title matches.
window_of() {  # pid title-regex
  timeout 15 xdotool search --all --sync --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1
}
gone() {  # pid title-regex: true once no visible window matches (bounded)
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
shot() { import -window "$1" "$2" 2>/dev/null; }
# The colour of one pixel of a screenshot as "r,g,b".
pixel() {  # png x y
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info: 2>/dev/null
}
is_white() { [ "$(pixel "$@")" = "255,255,255" ]; }
is_black() { [ "$(pixel "$@")" = "0,0,0" ]; }
is_red() { [ "$(pixel "$@")" = "255,0,0" ]; }
is_yellow() { [ "$(pixel "$@")" = "255,255,0" ]; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
typeline() { xdotool windowfocus --sync "$1"; xdotool type --delay 15 "$2"; xdotool key Return; sleep 0.5; }

start_player() {  # nick port folder
  mkdir -p "$3"
  printf '[KAVOT]\r\nNickname=%s\r\nRealname=%s\r\nPassword=\r\nIRCServer=%s\r\nIRCPort=%s\r\nShowList=FALSE\r\n' \
    "$1" "$1" "$server_name" "$2" >"$3/KAVOT.ini"
  (cd "$3" && exec "$build/kavot32") >"$3/out.log" 2>&1 &
  lastpid=$!
  pids+=($lastpid)
}
server_name=$(sed -n 's/^KAVOT_DEFAULT_SERVER:STRING=//p' "$build/CMakeCache.txt")
server_name=${server_name:-localhost}
key=$(sed -n 's/^KAVOT_GAME_CHANNEL_KEY:STRING=//p' "$build/CMakeCache.txt")

# ---- 1. The window, the Welcome dialog, File > Exit ----
start_player solo 6667 "$work/solo"
solo=$lastpid
main=$(window_of "$solo" '^KAVOT$')
welcome=$(window_of "$solo" '^Welcome$')
if [ -z "$main" ] || [ -z "$welcome" ]; then
  fail "the main window and the Welcome dialog appear"
else
  pass "the main window and the Welcome dialog appear"
  sleep 1
  xdotool windowfocus --sync "$welcome"; sleep 0.3; xdotool key Return
  gone "$solo" '^Welcome$' && pass "the Welcome dialog closes with Enter" || fail "the Welcome dialog closes with Enter"
  sleep 0.5
  [ -z "$(xdotool search --all --onlyvisible --pid "$solo" --name '^Welcome$' 2>/dev/null)" ] \
    && pass "the Welcome dialog appears once" || fail "the Welcome dialog appears once"
  shot "$main" "$work/main.png"
  read -r W H < <(identify -format '%w %h' "$work/main.png")
  h=$((H - MENU)); w=$W
  # Buttons: grey faces at (5,5)-(90,25), (95,5)-(180,25), (185,5)-(270,25) of the client area.
  ok=1
  for x in 47 137 227; do is_white "$work/main.png" $x $((MENU + 15)) && ok=0; done
  # Pane: white inside (0,30)-(w-100,h-35); nick list: white inside (w-100,0)-(w,h); input line at h-36.
  is_white "$work/main.png" $(((w - 100) / 2)) $((MENU + h / 2)) || ok=0
  is_white "$work/main.png" $((w - 50)) $((MENU + h / 2)) || ok=0
  is_white "$work/main.png" $(((w - 100) / 2)) $((MENU + h - 18)) || ok=0
  # The borders between them: the pane's right border at w-101, the input line's top at h-36.
  is_white "$work/main.png" $((w - 100)) $((MENU + h / 2)) && ok=0
  is_white "$work/main.png" $(((w - 100) / 2)) $((MENU + h - 36)) && ok=0
  [ $ok = 1 ] && pass "buttons, pane, input line and nick list where the chat layout puts them" \
              || fail "buttons, pane, input line and nick list where the chat layout puts them (see $work/main.png)"
  # File > Exit, from the keyboard as a user would.
  xdotool windowfocus --sync "$main"; xdotool key alt+f; sleep 0.5; xdotool key x
  code=
  for _ in $(seq 1 50); do
    if ! kill -0 "$solo" 2>/dev/null; then wait "$solo"; code=$?; break; fi
    sleep 0.1
  done
  [ "$code" = 0 ] && pass "File > Exit ends the program with code 0" || fail "File > Exit ends the program with code 0 (got '${code}')"
fi

# ---- 2. Two players and the local server play to a win ----
port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port"; exit 1; }
bash "$root/server/start-server.sh" "$port" "$work/server" "${key:-GOMOK}" >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

start_player alba "$port" "$work/alba"; pa=$lastpid
start_player bruno "$port" "$work/bruno"; pb=$lastpid
wa=$(window_of "$pa" '^KAVOT'); wb=$(window_of "$pb" '^KAVOT')
sleep 1
for p in $pa $pb; do
  d=$(window_of "$p" '^Welcome$'); [ -n "$d" ] && { xdotool windowfocus --sync "$d"; sleep 0.3; xdotool key Return; }
done
xdotool windowmove "$wa" 0 0; xdotool windowmove "$wb" 700 0; sleep 0.5
for win in $wa $wb; do click "$win" 137 $((MENU + 15)); done   # Connect
sleep 1.5
for win in $wa $wb; do typeline "$win" "/join #go"; done
sleep 1.5

shot "$wa" "$work/a.png"
read -r W H < <(identify -format '%w %h' "$work/a.png")
h=$((H - MENU)); bw=$((W - 199)); bh=$((h - 30))
s=$(( (bw < bh ? bw : bh) / 10 )); r=$((s / 3)); off=$((r * 2 / 3))
ox=0; oy=$((MENU + 30))       # the board's client area within the X window
is_black "$work/a.png" $((ox + s)) $((oy + s)) && pass "the board is shown after /join #go" || fail "the board is shown after /join #go"

# Bruno invites Alba: the first entry of his nick list is alba; Alba answers Yes with Enter.
click "$wb" $((W - 150)) $((MENU + 8))
q=$(window_of "$pa" '^Hey\.\.\.$')
if [ -n "$q" ]; then
  pass "Alba is asked to play"
  sleep 0.5; xdotool windowfocus --sync "$q"; sleep 0.3; xdotool key Return
else
  fail "Alba is asked to play"
fi
sleep 1.5

# Each takes turns clicking its next intersection (Alba column 2, Bruno column 6); a click when it is
# not the player's turn only beeps. A move counts once the other board shows it with the marker.
# (After a win no further click is made: the loser's click would clear both boards.)
na=0; nb=0; winner=
for round in $(seq 1 12); do
  for who in a b; do
    if [ $who = a ]; then me=$wa; them=$wb; col=2; n=$na; else me=$wb; them=$wa; col=6; n=$nb; fi
    y=$((n + 1))
    click "$me" $((ox + col * s)) $((oy + y * s))
    sleep 0.6
    shot "$them" "$work/them.png"; cp "$work/them.png" "$work/step-$round-$who.png"
    # The marker, or the red line drawn over it when the move won.
    c=$(pixel "$work/them.png" $((ox + col * s)) $((oy + y * s)))
    if [ "$c" = "255,255,0" ] || [ "$c" = "255,0,0" ]; then
      if [ $who = a ]; then na=$((na + 1)); else nb=$((nb + 1)); fi
    fi
    [ $na = 5 ] && winner=a; [ $nb = 5 ] && winner=b
    [ -n "$winner" ] && break 2
  done
done
sleep 0.5
shot "$wa" "$work/a.png"; shot "$wb" "$work/b.png"
if [ -z "$winner" ]; then
  fail "the game is played to a win"
else
  pass "the game is played to a win (winner: $([ $winner = a ] && echo alba || echo bruno))"
  wcol=$([ $winner = a ] && echo 2 || echo 6)
  for png in "$work/a.png" "$work/b.png"; do
    is_red "$png" $((ox + wcol * s)) $((oy + 3 * s)) && is_red "$png" $((ox + wcol * s)) $((oy + s + s / 2)) \
      && pass "red winning line on $(basename "$png")" || fail "red winning line on $(basename "$png")"
    # Stones: black fills its lower right quarter; a white stone hides the grid line through it.
    ok=1
    for who in a b; do
      col=$([ $who = a ] && echo 2 || echo 6); n=$([ $who = a ] && echo $na || echo $nb)
      for y in $(seq 1 "$n"); do
        cx=$((ox + col * s)); cy=$((oy + y * s))
        if is_black "$png" $((cx + off)) $((cy + off)); then :      # black stone
        elif is_white "$png" $((cx + off)) "$cy"; then :           # white stone over the grid line
        else ok=0; fi
      done
    done
    is_black "$png" $((ox + 8 * s + off)) $((oy + 8 * s)) || ok=0   # an empty intersection: grid line
    [ $ok = 1 ] && pass "stones where they were played on $(basename "$png")" || fail "stones on $(basename "$png")"
  done
  if [ -n "$shot_out" ]; then
    convert "$work/a.png" "$work/b.png" +append "$shot_out" && echo "screenshot: $shot_out"
  fi
fi

echo "$failures failed"
[ $failures = 0 ]
