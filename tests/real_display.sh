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
source "$root/tests/x_helpers.sh"
start_xvfb 1400x900

MENU=19  # with no window manager the X window is the menu bar and the client area

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
typeline() {  # window text: typed into the input line (clicked into first: reading the pane leaves it there)
  local H
  read -r _ _ _ H < <(geometry "$1")
  focus_to "$1"; click "$1" 200 $((H - 18)); xdotool type --delay 15 "$2"; xdotool key Return
}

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
  key_to "$welcome" Return
  gone "$solo" '^Welcome$' && pass "the Welcome dialog closes with Enter" || fail "the Welcome dialog closes with Enter"
  # Buttons: grey faces at (5,5)-(90,25), (95,5)-(180,25), (185,5)-(270,25) of the client area.
  # Pane: white inside (0,30)-(w-100,h-35); nick list: white inside (w-100,0)-(w,h); input line at h-36.
  # The borders between them: the pane's right border at w-101, the input line's top at h-36.
  chat_layout() {  # window png
    local W H w h x
    shot "$1" "$2" || return 1
    read -r W H < <(identify -format '%w %h' "$2")
    h=$((H - MENU)); w=$W
    for x in 47 137 227; do is_white "$2" $x $((MENU + 15)) && return 1; done
    is_white "$2" $(((w - 100) / 2)) $((MENU + h / 2)) && is_white "$2" $((w - 50)) $((MENU + h / 2)) &&
      is_white "$2" $(((w - 100) / 2)) $((MENU + h - 18)) &&
      ! is_white "$2" $((w - 100)) $((MENU + h / 2)) && ! is_white "$2" $(((w - 100) / 2)) $((MENU + h - 36))
  }
  wait_until 10 chat_layout "$main" "$work/main.png" \
    && pass "buttons, pane, input line and nick list where the chat layout puts them" \
    || fail "buttons, pane, input line and nick list where the chat layout puts them (see $work/main.png)"
  # File > Exit, from the keyboard as a user would. The menu's opening shows the program has gone on
  # past the dialog: had it shown the Welcome dialog again, it would be there by now.
  key_to "$main" alt+f
  wait_until 10 popup_open "$solo" || echo "note: the File menu did not open"
  no_window "$solo" '^Welcome$' && pass "the Welcome dialog appears once" || fail "the Welcome dialog appears once"
  xdotool key x
  code=
  wait_until 5 ended "$solo" && { wait "$solo"; code=$?; }
  [ "$code" = 0 ] && pass "File > Exit ends the program with code 0" || fail "File > Exit ends the program with code 0 (got '${code}')"
fi

# ---- 2. Two players and the local server play to a win ----
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! listening "$candidate"; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port"; exit 1; }
bash "$root/server/start-server.sh" "$port" "$work/server" "${key:-GOMOK}" >"$work/server.log" 2>&1 &
pids+=($!)
wait_until 10 listening "$port" || echo "note: the server does not listen on $port"

start_player alba "$port" "$work/alba"; pa=$lastpid
start_player bruno "$port" "$work/bruno"; pb=$lastpid
wa=$(window_of "$pa" '^KAVOT'); wb=$(window_of "$pb" '^KAVOT')
for p in $pa $pb; do
  d=$(window_of "$p" '^Welcome$'); [ -n "$d" ] && key_to "$d" Return && gone "$p" '^Welcome$'
done
xdotool windowmove "$wa" 0 0; xdotool windowmove "$wb" 700 0
wait_until 5 at_position "$wa" 0 0; wait_until 5 at_position "$wb" 700 0
read -r _ _ W H < <(geometry "$wa")
h=$((H - MENU)); bw=$((W - 199)); bh=$((h - 30))
s=$(( (bw < bh ? bw : bh) / 10 )); r=$((s / 3)); off=$((r * 2 / 3))
ox=0; oy=$((MENU + 30))       # the board's client area within the X window

# Registered once the pane shows the server's greeting to the player, to its end; the nick tells one
# pane's text from the other's on the one clipboard.
registered() {  # window nick
  local text
  text=$(pane_text "$1" 200 $((MENU + 200)))
  grep -q "Network $2!" <<<"$text" && grep -q 'End of MOTD' <<<"$text"
}
for win in $wa $wb; do click "$win" 137 $((MENU + 15)); done   # Connect
wait_until 20 registered "$wa" alba || echo "note: alba's pane shows no registration"
wait_until 20 registered "$wb" bruno || echo "note: bruno's pane shows no registration"
for win in $wa $wb; do typeline "$win" "/join #go"; done

board_shown() { shot "$1" "$2" && is_black "$2" $((ox + s)) $((oy + s)); }
wait_until 20 board_shown "$wa" "$work/a.png" && pass "the board is shown after /join #go" || fail "the board is shown after /join #go"
# Bruno's nick list holds both players once its second entry has text.
both_listed() {
  shot "$wb" "$work/b.png" &&
    [ "$(convert "$work/b.png" -crop 75x8+$((W - 195))+$((MENU + 18)) +repage -format %k info: 2>/dev/null)" -gt 1 ]
}
wait_until 20 both_listed || echo "note: bruno's nick list does not show both players"

# Bruno invites Alba: the first entry of his nick list is alba; Alba answers Yes with Enter.
click "$wb" $((W - 150)) $((MENU + 8))
q=$(window_of "$pa" '^Hey\.\.\.$')
if [ -n "$q" ]; then
  pass "Alba is asked to play"
  key_to "$q" Return && gone "$pa" '^Hey\.\.\.$'
else
  fail "Alba is asked to play"
fi

# The game has begun once each pane tells its side of the coin toss (the two lines differ, so each text
# read is that pane's own); its winner moves first.
pane_x=$((W - 100)); pane_y=$((MENU + 200))
coin_tossed() {
  local ta tb
  ta=$(pane_text "$wa" $pane_x $pane_y); tb=$(pane_text "$wb" $pane_x $pane_y)
  if grep -q 'You have won the coin toss' <<<"$ta" && grep -q 'Your opponent has won the coin toss' <<<"$tb"; then
    first=a
  elif grep -q 'Your opponent has won the coin toss' <<<"$ta" && grep -q 'You have won the coin toss' <<<"$tb"; then
    first=b
  else
    return 1
  fi
}
first=
wait_until 20 coin_tossed || echo "note: the panes do not tell the coin toss"

# They take turns clicking their next intersection (Alba column 2, Bruno column 6). A move counts once
# the other board shows it with the marker, or the red line drawn over it when the move won.
# (After a win no further click is made: the loser's click would clear both boards.)
marked() { shot "$1" "$2" && { is_yellow "$2" "$3" "$4" || is_red "$2" "$3" "$4"; }; }  # window png x y
na=0; nb=0; winner=; who=${first:-a}
for move in $(seq 1 9); do
  if [ $who = a ]; then me=$wa; them=$wb; col=2; n=$na; else me=$wb; them=$wa; col=6; n=$nb; fi
  y=$((n + 1))
  click "$me" $((ox + col * s)) $((oy + y * s))
  wait_until 20 marked "$them" "$work/them.png" $((ox + col * s)) $((oy + y * s)) || break
  cp "$work/them.png" "$work/step-$move-$who.png"
  if [ $who = a ]; then na=$((na + 1)); who=b; else nb=$((nb + 1)); who=a; fi
  [ $na = 5 ] && winner=a; [ $nb = 5 ] && winner=b
  [ -n "$winner" ] && break
done
if [ -z "$winner" ]; then
  fail "the game is played to a win"
else
  pass "the game is played to a win (winner: $([ $winner = a ] && echo alba || echo bruno))"
  wcol=$([ $winner = a ] && echo 2 || echo 6)
  red_line() { shot "$1" "$2" && is_red "$2" $((ox + wcol * s)) $((oy + 3 * s)) && is_red "$2" $((ox + wcol * s)) $((oy + s + s / 2)); }
  for win in $wa $wb; do
    png=$work/$([ "$win" = "$wa" ] && echo a || echo b).png
    wait_until 10 red_line "$win" "$png" \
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

finish
